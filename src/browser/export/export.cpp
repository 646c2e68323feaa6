#include "browser/export/export.h"

#include <QDateTime>
#include <cstdint>

#include "common/cp437qt.h"
#include "i18n/lang.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

bool isText(const QVariant& v) {
  return v.metaType().id() == QMetaType::QString;
}

bool isWhole(const QVariant& v, int* out) {
  switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
      *out = v.toInt();
      return true;
    case QMetaType::Double:
    case QMetaType::Float: {
      const double d = v.toDouble();
      if (d != double(int(d))) return false;
      *out = int(d);
      return true;
    }
    default:
      return false;
  }
}

// The current record's value of one field, as the backends write it.
Cell cellOf(dbf::Table& t, int pos) {
  Cell c;
  if (pos <= 0 || pos > t.fieldCount()) return c;
  const char type = t.fields()[size_t(pos - 1)].type;
  const dbf::Value v = t.value(pos);
  switch (type) {
    case 'C':
      c.kind = Cell::Kind::Text;
      c.text = cp437::toQString(std::get<std::string>(v));
      break;
    case 'N':
    case 'F':
      c.kind = Cell::Kind::Number;
      c.number = std::get<double>(v);
      break;
    case 'L':
      c.kind = Cell::Kind::Logical;
      c.logical = std::get<bool>(v);
      break;
    case 'D': {
      c.kind = Cell::Kind::Date;
      const dbf::Date d = std::get<dbf::Date>(v);
      if (!d.empty()) c.date = QDate(d.year, d.month, d.day);
      break;
    }
    case 'T': {
      // Date and time as FoxPro stores it: the Julian day and the
      // milliseconds since midnight, each four bytes, low byte first.
      c.kind = Cell::Kind::DateTime;
      const std::string& raw = std::get<std::string>(v);
      if (raw.size() != 8) break;
      auto le32 = [&](std::size_t at) {
        std::uint32_t n = 0;
        for (std::size_t i = 4; i-- > 0;) n = (n << 8) | std::uint8_t(raw[at + i]);
        return n;
      };
      const QDate day = QDate::fromJulianDay(qint64(le32(0)));
      const std::uint32_t ms = le32(4);
      // Blanks or zeros: an empty value, as is anything beyond the calendar.
      if (!day.isValid() || day.year() < 1 || day.year() > 9999 || ms >= 24u * 3600u * 1000u) break;
      c.dateTime = QDateTime(day, QTime::fromMSecsSinceStartOfDay(int(ms)));
      c.text = formatDate(day) + c.dateTime.toString(QStringLiteral(" hh:mm:ss"));
      break;
    }
    case 'M': {
      // The memo's text from the memo file, not its block number; one that
      // cannot be read leaves the cell empty.
      c.kind = Cell::Kind::Formula;
      std::string text;
      if (t.memo(pos, text)) c.text = cp437::toQString(text);
      break;
    }
    default:
      c.kind = Cell::Kind::Formula;
      if (const auto* s = std::get_if<std::string>(&v)) c.text = cp437::toQString(*s);
      break;
  }
  return c;
}

void fail(Exporter& e) {
  WaitProgWindow(3);
  const ExportFailure f = e.failure();
  kit::msgStop(f.text, f.title);
}

// The sheet layout over any backend: what both methods run after their
// lock check.
void exportSheet(ExportSource& browse, Exporter& exporter, const QVariant& cTitle,
                 const QVariant& nColFrom, const QVariant& nColTo, const QVariant& nStyle,
                 const QVariant& cMsg) {
  const QString title = isText(cTitle) ? cTitle.toString() : QString();
  const QStringList headers = browse.headers();
  const QStringList fields = browse.fields();
  const QList<int> order = browse.columnOrder();
  const int count = int(headers.size());
  int from = 1;
  int to = count;
  if (int v; isWhole(nColFrom, &v) && v >= 1 && v <= count) from = v;
  if (int v; isWhole(nColTo, &v) && v >= from && v <= count) to = v;

  WaitProgWindow(1, nStyle, cMsg);
  if (!exporter.start()) return fail(exporter);

  // The column behind each exported display position; a position the
  // order does not cover shows its own column.
  QStringList rowHeaders;
  std::vector<QString> names;
  for (int p = from; p <= to; ++p) {
    const int col = p - 1 < order.size() ? order[p - 1] : p;
    rowHeaders << (col >= 1 && col <= headers.size() ? headers[col - 1] : QString());
    names.push_back(col >= 1 && col <= fields.size() ? fields[col - 1] : QString());
  }
  if (count > 0 && !exporter.writeBold(4, rowHeaders)) return fail(exporter);

  int row = 6;
  browse.goTop();
  dbf::Table& t = browse.workArea();
  std::vector<int> positions;
  // The names are the fields' bytes in code page 437, as the browse shows
  // them, so a byte of 0x80 or above finds its field too.
  for (const QString& n : names)
    positions.push_back(t.fieldPos(cp437::fromQString(n, cp437::Lacking::Question)));
  std::vector<Cell> cells(positions.size());
  while (!browse.eof()) {
    WaitProgWindow(2, nStyle, cMsg, row, browse.recCount() + 6);
    for (size_t k = 0; k < positions.size(); ++k) cells[k] = cellOf(t, positions[k]);
    if (!cells.empty() && !exporter.writeRow(row, cells)) return fail(exporter);
    browse.dbSkip();
    ++row;
  }
  if (count > 0 && !exporter.fitColumns(to - from + 1)) return fail(exporter);
  if (!exporter.writeBold(1, {title})) return fail(exporter);
  if (!exporter.end()) return fail(exporter);
  WaitProgWindow(3);
}

}  // namespace

void Exp2MSExcel(ExportSource& browse, const QVariant& cTitle, const QVariant& nColFrom,
                 const QVariant& nColTo, const QVariant& nStyle, const QVariant& cMsg) {
  if (browse.locked()) return;
  const auto e = makeExcelExporter();
  exportSheet(browse, *e, cTitle, nColFrom, nColTo, nStyle, cMsg);
}

void Exp2OpenOffice(ExportSource& browse, const QVariant& cTitle, const QVariant& nColFrom,
                    const QVariant& nColTo, const QVariant& nStyle, const QVariant& cMsg) {
  if (browse.locked()) return;
  const auto e = makeCalcExporter();
  exportSheet(browse, *e, cTitle, nColFrom, nColTo, nStyle, cMsg);
}

namespace {

template <class Method>
void exportCommand(ExportSource& browse, const QString& cFile, const char* waitKey, Method m) {
  // Marked records stay out of the export: the browsed table passes over
  // them while it runs.
  dbf::Table& table = browse.workArea();
  const bool hid = table.hideDeleted();
  table.setHideDeleted(true);
  // Whatever the export does, the browse gets its marked records and the
  // focus back.
  struct Restore {
    ExportSource& b;
    dbf::Table& t;
    bool hid;
    ~Restore() {
      t.setHideDeleted(hid);
      b.refresh();
      b.setFocusToGrid();
    }
  } restore{browse, table, hid};
  m(browse, QStringLiteral("Export from: Kovrin - ") + cFile, QVariant(), QVariant(), 3,
    T(waitKey));
}

}  // namespace

void EXTOEXCEL(ExportSource& browse, const QString& cFile) {
  exportCommand(browse, cFile, "waitexfinish",
                [](ExportSource& b, const QString& title, const QVariant& from, const QVariant& to,
                   int style, const QString& msg) { Exp2MSExcel(b, title, from, to, style, msg); });
}

void EXTOOPENOFFICE(ExportSource& browse, const QString& cFile) {
  exportCommand(
      browse, cFile, "waitopfinish",
      [](ExportSource& b, const QString& title, const QVariant& from, const QVariant& to, int style,
         const QString& msg) { Exp2OpenOffice(b, title, from, to, style, msg); });
}

}  // namespace kovrin
