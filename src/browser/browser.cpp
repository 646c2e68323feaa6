/*
 * Shows a DBF table in a modal grid window where the user can edit, append, insert, mark and
 * remove records, with the file written as each change is made. Per-type helpers turn field bytes
 * into text and back: code page 437 for characters, YYYYMMDD for dates, T/F for logicals, and
 * right-aligned numbers. BrowseModel maps grid rows to record numbers and reads records a page at
 * a time; TMyBrowse is the grid, with its keys, its record form and its callbacks. openBrowser
 * builds the window into the single global Session g, which the free functions (ROWCHANGED,
 * COLHCLICK, the record actions) then use. The mark list (aCargo) mirrors the deletion flags by
 * record number; it is rebuilt when the window opens and renumbered whenever records shift.
 */
#include "browser/browser.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDate>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

#include "common/appstate.h"
#include "common/fspath.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/elidedlabel.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

// Rows read at once by rowAt; with 64, row 130 belongs to the page holding rows 128 to 191.
constexpr int kPageRows = 64;

QString errorTitle() {
  return QStringLiteral("Kovrin - ") + T("msgerror");
}

QString libraryText(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// How much an editor takes. Text is cut at the field's width as typed; a
// number is not, so that one too wide is refused rather than cut short.
int editLength(const dbf::Field& f) {
  // Numbers get 40 characters so that fieldBytes, not the editor, rejects a value too wide; dates
  // take 10 for YYYY-MM-DD and logicals take 3 for ".T.".
  switch (f.type) {
    case 'N':
    case 'F':
      return 40;
    case 'D':
      return 10;
    case 'L':
      return 3;
    default:
      return f.width;
  }
}

// Only spaces count here; other trailing whitespace stays in the result.
std::string rtrim(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return std::string(s.substr(0, n));
}

// An all-space input gives an empty string.
std::string trim(std::string_view s) {
  std::size_t a = 0;
  while (a < s.size() && s[a] == ' ') ++a;
  return rtrim(s.substr(a));
}

}  // namespace

// ---------------------------------------------------------------- texts

QString fromCp437(std::string_view bytes) {
  QStringDecoder d("IBM437");
  return d(QByteArrayView(bytes.data(), qsizetype(bytes.size())));
}

// Builds one byte per UTF-16 unit. ASCII passes straight through, a surrogate pair becomes a
// single '?', and any other character is kept only if it encodes to one byte that decodes back to
// the same character; "é" keeps its byte, while a character outside the code page becomes '?'.
std::string toCp437(const QString& text) {
  QStringEncoder e("IBM437");
  QStringDecoder d("IBM437");
  std::string out;
  out.reserve(std::size_t(text.size()));
  for (qsizetype i = 0; i < text.size(); ++i) {
    const QChar c = text.at(i);
    // Both units of the pair are consumed, so the character costs one output byte.
    if (c.isHighSurrogate() && i + 1 < text.size()) {
      ++i;  // a character outside the code page
      out.push_back('?');
      continue;
    }
    if (c.unicode() < 0x80) {
      out.push_back(char(c.unicode()));
      continue;
    }
    const QByteArray b = e(QString(c));
    // The encoder maps what it lacks to a stand-in; only a true round trip counts.
    if (b.size() == 1 && d(b) == QString(c))
      out.push_back(b.at(0));
    else
      out.push_back('?');
  }
  return out;
}

// Numbers are trimmed, and an 8-digit date is shown as YYYY-MM-DD while any other date content is
// shown as stored. A logical reads T, t, Y or y as ".T."; anything else, blank included, reads as
// ".F.".
QString displayText(const dbf::Field& f, std::string_view raw) {
  switch (f.type) {
    case 'N':
    case 'F':
      return QString::fromLatin1(trim(raw).c_str());
    case 'D': {
      const std::string t = trim(raw);
      if (t.empty()) return {};
      if (t.size() == 8 &&
          std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return QString::fromLatin1(t.substr(0, 4) + "-" + t.substr(4, 2) + "-" + t.substr(6, 2));
      return fromCp437(t);
    }
    case 'L': {
      const char c = raw.empty() ? ' ' : raw[0];
      return (c == 'T' || c == 't' || c == 'Y' || c == 'y') ? QStringLiteral(".T.")
                                                            : QStringLiteral(".F.");
    }
    default:
      return fromCp437(rtrim(raw));
  }
}

// Editors start from the shown text, so a date opens in the YYYY-MM-DD form that fieldBytes
// accepts back.
QString editText(const dbf::Field& f, std::string_view raw) {
  return displayText(f, raw);
}

// Returns true with bytes filled, or false with the reason in *why when why is given; on refusal
// bytes is left untouched. Empty input gives width blanks for numbers, dates and logicals alike.
bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why) {
  const std::size_t w = std::size_t(f.width);
  const QString name = QString::fromLatin1(f.name.c_str());
  auto refuse = [&](const QString& reason) {
    if (why) *why = reason;
    return false;
  };
  auto blanks = [&] {
    bytes.assign(w, ' ');
    return true;
  };
  // Only the typed branches use the trimmed text; the character branch below takes the text as
  // typed.
  const QString t = text.trimmed();
  switch (f.type) {
    case 'N':
    case 'F': {
      if (t.isEmpty()) return blanks();
      static const QRegularExpression number(QStringLiteral("^[+-]?(\\d+(\\.\\d*)?|\\.\\d+)$"));
      if (!number.match(t).hasMatch())
        return refuse(
            QStringLiteral("\"%1\" is not a number.\r\nField %2 takes numbers only.").arg(t, name));
      // With 2 decimals, "7.5" becomes "7.50", which becomes "  7.50" in a field of width 6;
      // "-0.001" rounds to "-0.00", and the minus is dropped.
      QString s = QString::number(t.toDouble(), 'f', f.decimals);
      if (s.startsWith(QLatin1Char('-')) &&
          s.mid(1).remove(QLatin1Char('0')).remove(QLatin1Char('.')).isEmpty())
        s.remove(0, 1);  // no "-0.00"
      // Width 4 with 2 decimals refuses "123", because "123.00" needs 6 characters.
      if (std::size_t(s.size()) > w)
        return refuse(QStringLiteral("The number %1 does not fit field %2.\r\nIt holds at most %3 "
                                     "characters with %4 decimals.")
                          .arg(s, name)
                          .arg(f.width)
                          .arg(f.decimals));
      bytes = std::string(w - std::size_t(s.size()), ' ') + s.toStdString();
      return true;
    }
    case 'D': {
      if (t.isEmpty()) return blanks();
      QString d = t;
      static const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
      // Accepts YYYY-MM-DD or YYYYMMDD; any other shape fails the size check or the QDate check
      // below.
      if (iso.match(d).hasMatch()) d.remove(QLatin1Char('-'));
      const QDate date = QDate::fromString(d, QStringLiteral("yyyyMMdd"));
      if (d.size() != 8 || !date.isValid())
        return refuse(QStringLiteral("\"%1\" is not a date.\r\nField %2 takes dates as YYYY-MM-DD.")
                          .arg(t, name));
      bytes = d.toStdString();
      return true;
    }
    case 'L': {
      QString l = t.toUpper();
      // ".t." is reduced to "T"; T, Y and J are true, F and N are false.
      if (l.size() == 3 && l.startsWith(QLatin1Char('.')) && l.endsWith(QLatin1Char('.')))
        l = l.mid(1, 1);
      if (l.isEmpty()) return blanks();
      if (l == QLatin1String("T") || l == QLatin1String("Y") || l == QLatin1String("J")) {
        bytes = "T";
        return true;
      }
      if (l == QLatin1String("F") || l == QLatin1String("N")) {
        bytes = "F";
        return true;
      }
      return refuse(
          QStringLiteral("\"%1\" is not a logical value.\r\nField %2 takes T or F.").arg(t, name));
    }
    default: {
      // Too long a text is cut to the width, as the field would.
      std::string b = toCp437(text);
      b.resize(w, ' ');
      bytes = std::move(b);
      return true;
    }
  }
}

// ---------------------------------------------------------------- model

BrowseModel::BrowseModel(dbf::Table& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
  // One header image name per field, so setHeaderImages and headerData can index by column.
  for (int i = 0; i < m_table.fieldCount(); ++i) m_images << QStringLiteral("HEAD_BL");
  reload();
}

int BrowseModel::rowCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : int(m_rows);
}

int BrowseModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : m_table.fieldCount();
}

const dbf::Field& BrowseModel::field(int pos) const {
  return m_table.fields()[std::size_t(pos - 1)];
}

void BrowseModel::reload() {
  beginResetModel();
  // With no order, filter or hidden deletions, row r is record r+1 and no list is built.
  m_identity = !m_table.hasOrder() && !m_table.hasFilter() && !dbf::HideDeleted();
  m_order.clear();
  if (m_identity) {
    m_rows = m_table.recCount();
  } else {
    // The order itself, not the records: nothing is read here unless hidden
    // records must be passed over.
    m_order = m_table.visibleRecNos();
    m_rows = std::uint32_t(m_order.size());
  }
  m_pageFirst = -1;
  m_page.clear();
  endResetModel();
}

std::uint32_t BrowseModel::recNoAt(int row) const {
  // 0 means no record; callers such as editItem test for it.
  if (row < 0 || std::uint32_t(row) >= m_rows) return 0;
  return m_identity ? std::uint32_t(row) + 1 : m_order[std::size_t(row)];
}

int BrowseModel::rowOf(std::uint32_t recNo) const {
  if (recNo == 0) return -1;
  // Without identity this is a linear search of the order list.
  if (m_identity) return recNo <= m_rows ? int(recNo - 1) : -1;
  const auto it = std::find(m_order.begin(), m_order.end(), recNo);
  return it == m_order.end() ? -1 : int(it - m_order.begin());
}

const BrowseModel::Row* BrowseModel::rowAt(int row) const {
  if (row < 0 || std::uint32_t(row) >= m_rows) return nullptr;
  // Reads a new page only when the row lies outside the cached one; the pointer returned stays
  // valid until the next page load.
  if (m_pageFirst < 0 || row < m_pageFirst || row >= m_pageFirst + int(m_page.size())) {
    // One page around the row; the table's current record is left alone.
    const int first = row - row % kPageRows;
    const int last = std::min<int>(first + kPageRows, int(m_rows));
    // Painting moves the table through the page; goTo(keep) afterwards puts the record the actions
    // rely on back in place.
    const std::uint32_t keep = m_table.recNo();
    m_page.clear();
    m_page.reserve(std::size_t(last - first));
    const int nf = m_table.fieldCount();
    for (int r = first; r < last; ++r) {
      Row out;
      out.recNo = recNoAt(r);
      m_table.goTo(out.recNo);
      const dbf::Record rec = m_table.record();
      out.deleted = rec.deleted();
      out.raw.reserve(std::size_t(nf));
      for (int p = 1; p <= nf; ++p) out.raw.emplace_back(rec.field(p));
      m_page.push_back(std::move(out));
    }
    m_table.goTo(keep);
    m_pageFirst = first;
    ++m_pagesRead;
  }
  return &m_page[std::size_t(row - m_pageFirst)];
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  if (col < 0 || col >= m_table.fieldCount()) return {};
  // Grid columns are 0-based; table field positions are 1-based everywhere else.
  const dbf::Field& f = m_table.fields()[std::size_t(col)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      const Row* r = rowAt(index.row());
      if (!r) return {};
      return role == Qt::DisplayRole ? displayText(f, r->raw[std::size_t(col)])
                                     : editText(f, r->raw[std::size_t(col)]);
    }
    case Qt::TextAlignmentRole:
      // Only type 'N' is right-aligned and blue; 'F' columns are left-aligned like text.
      return QVariant::fromValue(
          Qt::Alignment((f.type == 'N' ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      return f.type == 'N' ? QColor(0, 0, 255) : QColor(0, 0, 0);
    case Qt::BackgroundRole: {
      const Row* r = rowAt(index.row());
      // Rows of records flagged for deletion get a red background.
      return (r && r->deleted) ? QColor(255, 125, 125) : QColor(220, 220, 220);
    }
    default:
      return {};
  }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= m_table.fieldCount())
    return QAbstractTableModel::headerData(section, o, role);
  if (role == Qt::DisplayRole) return fromCp437(m_table.fields()[std::size_t(section)].name);
  // Images come from Qt resources named by the strings in m_images.
  if (role == Qt::DecorationRole && section < m_images.size())
    return QIcon(QStringLiteral(":/") + m_images[section]);
  if (role == Qt::TextAlignmentRole)
    return QVariant::fromValue(Qt::Alignment(Qt::AlignLeft | Qt::AlignVCenter));
  return {};
}

Qt::ItemFlags BrowseModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

bool BrowseModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  // Succeeds only when writeField returns no reason.
  return writeField(recNoAt(index.row()), index.column() + 1, value.toString()).isEmpty();
}

// Converts the text, writes it at recNo, flushes, and puts the current record back. It then
// patches the cached page and tells the view. Returns the reason for a refusal or failure, or an
// empty string.
QString BrowseModel::writeField(std::uint32_t recNo, int pos, const QString& text) {
  if (recNo == 0 || recNo > m_table.recCount() || pos < 1 || pos > m_table.fieldCount())
    return QStringLiteral("There is no such record or field.");
  std::string bytes;
  QString why;
  if (!fieldBytes(field(pos), text, bytes, &why)) return why;
  const std::uint32_t keep = m_table.recNo();
  m_table.goTo(recNo);
  bool ok = m_table.fieldPutRaw(pos, bytes);
  // Taken before the flush so a failed put reports its own error.
  std::string err = m_table.error();
  // Written to the file now: the table has no other copy.
  if (ok && !(ok = m_table.flush())) err = m_table.error();
  m_table.goTo(keep);
  if (!ok) return libraryText(err);
  const int row = rowOf(recNo);
  // Only a row in the loaded page is patched; other pages are read fresh when next shown.
  if (m_pageFirst >= 0 && row >= m_pageFirst && row < m_pageFirst + int(m_page.size()))
    m_page[std::size_t(row - m_pageFirst)].raw[std::size_t(pos - 1)] = bytes;
  if (row >= 0) emit dataChanged(index(row, pos - 1), index(row, pos - 1));
  return {};
}

void BrowseModel::setHeaderImages(const QStringList& names) {
  m_images = names;
  // Tells the header that every column's decoration may have changed.
  if (m_table.fieldCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, m_table.fieldCount() - 1);
}

// ---------------------------------------------------------------- view

namespace {

// Header images stand right of the text. The style puts an image on the
// left and moves the text past it, so the header draws its image itself.
class BrowseHeader : public QHeaderView {
 public:
  using QHeaderView::QHeaderView;

 protected:
  // Without the icon the style leaves the text at the left edge.
  void initStyleOptionForIndex(QStyleOptionHeader* option, int logicalIndex) const override {
    QHeaderView::initStyleOptionForIndex(option, logicalIndex);
    option->icon = QIcon();
  }
  // Draws the plain header, then a 16-pixel icon 3 pixels from the right edge, centred vertically.
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    painter->save();
    style()->drawControl(QStyle::CE_Header, &opt, painter, this);
    painter->restore();
    const QIcon icon =
        model()
            ? model()->headerData(logicalIndex, orientation(), Qt::DecorationRole).value<QIcon>()
            : QIcon();
    if (icon.isNull()) return;
    const int side = 16;
    const QRect at(rect.right() - side - 3, rect.top() + (rect.height() - side) / 2, side, side);
    icon.paint(painter, at);
  }
};

// In-place editing of one cell; a refused text is reported once the editor
// has gone, so the box cannot steal the focus from a closing editor.
class FieldDelegate : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    // The cast relies on the view's model being a BrowseModel.
    auto* m = static_cast<const BrowseModel*>(index.model());
    const dbf::Field& f = m->field(index.column() + 1);
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("cellEditor"));
    e->setMaxLength(editLength(f));
    e->setFrame(false);
    return e;
  }
  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    static_cast<QLineEdit*>(editor)->setText(index.data(Qt::EditRole).toString());
  }
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    auto* m = static_cast<BrowseModel*>(model);
    const QString why = m->writeField(m->recNoAt(index.row()), index.column() + 1,
                                      static_cast<QLineEdit*>(editor)->text());
    // Deferred by one event loop pass so the box opens after the editor has closed.
    if (!why.isEmpty()) QTimer::singleShot(0, qApp, [why] { kit::msgStop(why, errorTitle()); });
  }
};

}  // namespace

TMyBrowse::TMyBrowse(dbf::Table& sdb, QWidget* parent)
    : QTableView(parent), m_sdb(sdb), m_model(new BrowseModel(sdb, this)) {
  setHorizontalHeader(new BrowseHeader(Qt::Horizontal, this));
  setModel(m_model);
  setItemDelegate(new FieldDelegate(this));
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Double-click edits a cell in place; Enter opens the whole-record form through keyPressEvent.
  setEditTriggers(QAbstractItemView::DoubleClicked);
  setWordWrap(false);
  setTabKeyNavigation(false);
  verticalHeader()->hide();
  // Fixed row heights: the grid never measures rows it does not show.
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  // Font height plus 6; changeEvent repeats this when the font changes.
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
    // Callbacks receive 1-based column numbers, matching field positions.
    if (onHeaderClick) onHeaderClick(section + 1);
  });
  auto rclick = [this](const QPoint&) {
    if (onRightClick) onRightClick();
  };
  connect(this, &QWidget::customContextMenuRequested, this, rclick);
  connect(horizontalHeader(), &QWidget::customContextMenuRequested, this, rclick);
}

QStringList TMyBrowse::headers() const {
  QStringList out;
  for (const dbf::Field& f : m_sdb.fields()) out << fromCp437(f.name);
  return out;
}

QStringList TMyBrowse::fields() const {
  return headers();
}

QList<int> TMyBrowse::columnOrder() const {
  QList<int> out;
  const QHeaderView* h = horizontalHeader();
  // Visual order mapped to 1-based field positions, so moved columns are reported as shown.
  for (int v = 0; v < h->count(); ++v) out << h->logicalIndex(v) + 1;
  return out;
}

int TMyBrowse::recCount() {
  // The count stored by the last goTop (the table's key count), not a live count.
  return m_recCount;
}

void TMyBrowse::goTop() {
  m_sdb.goTop();
  m_recCount = int(m_sdb.keyCount());
  m_model->reload();
  if (m_model->rowCount() > 0) {
    selectRow(0, true);
    scrollToTop();
  }
}

void TMyBrowse::dbSkip() {
  m_sdb.skip(1);
}

bool TMyBrowse::eof() const {
  return m_sdb.eof();
}

// Reloads the model, then reselects the last chosen record with m_quiet set, so currentChanged
// neither moves the table nor calls onChange.
void TMyBrowse::refresh() {
  const int col = std::max(0, currentIndex().column());
  m_model->reload();
  const int rows = m_model->rowCount();
  if (rows == 0) return;
  // Before any row was chosen (Value 1 at opening): the current record's.
  int row = m_model->rowOf(m_nRecLastValue ? m_nRecLastValue : m_sdb.recNo());
  // With 10 rows and the record packed away, the selection lands on row 9.
  if (row < 0) row = rows - 1;  // its record is gone: the nearest row is the last
  m_quiet = true;
  setCurrentIndex(m_model->index(row, col));
  m_quiet = false;
  // Keeps the chosen record for the next refresh, which may follow a reorder.
  m_nRecLastValue = m_model->recNoAt(row);
  scrollTo(m_model->index(row, col));
}

void TMyBrowse::setFocusToGrid() {
  setFocus(Qt::OtherFocusReason);
}

void TMyBrowse::loadHeaderImages(const QStringList& names) {
  m_model->setHeaderImages(names);
}

void TMyBrowse::columnsBetterAutoFit() {
  // The header with its image, or the widest cell of the shown page.
  const QFontMetrics fm(font());
  const int rowH = std::max(1, verticalHeader()->defaultSectionSize());
  // The grid's own height: its viewport is laid out only once it is shown.
  const int shown = std::min(m_model->rowCount(), std::max(1, height() / rowH + 1));
  for (int c = 0; c < m_model->columnCount(); ++c) {
    int w = horizontalHeader()->sectionSizeHint(c) + 8;
    for (int r = 0; r < shown; ++r)
      w = std::max(w, fm.horizontalAdvance(m_model->index(r, c).data().toString()) +
                          2 * fm.averageCharWidth() + 8);
    setColumnWidth(c, w);
  }
}

void TMyBrowse::selectRow(int row, bool follow) {
  if (row < 0 || row >= m_model->rowCount()) return;
  const int col = std::max(0, currentIndex().column());
  // With follow false, the move does not reach the table or onChange.
  m_quiet = !follow;
  setCurrentIndex(m_model->index(row, col));
  m_quiet = false;
}

void TMyBrowse::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  if (e->type() == QEvent::FontChange)
    verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
}

void TMyBrowse::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!current.isValid() || m_quiet) return;
  // Moving between cells of the same row does nothing to the table.
  if (previous.isValid() && previous.row() == current.row()) return;
  const std::uint32_t rec = m_model->recNoAt(current.row());
  // The table follows the selected row before the change handler runs.
  m_sdb.goTo(rec);
  m_nRecLastValue = rec;
  if (onChange) onChange();
}

void TMyBrowse::keyPressEvent(QKeyEvent* e) {
  // While a cell editor is open, every key goes to it.
  if (state() == QAbstractItemView::EditingState) return QTableView::keyPressEvent(e);
  // Unmodified keys are offered to onKey first, so Space, Insert, Delete and the function keys
  // reach the window's hot keys even when the window is not active.
  if (onKey && (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) &&
      onKey(e->key()))
    return;
  const int row = currentIndex().row();
  const int rows = m_model->rowCount();
  switch (e->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      if (e->modifiers() == Qt::NoModifier || e->modifiers() == Qt::KeypadModifier) {
        editItem();
        return;
      }
      break;
    case Qt::Key_A:
      if (e->modifiers() == Qt::AltModifier) {
        appendItem();
        return;
      }
      break;
    case Qt::Key_Down:
      // Down on the last row, or in an empty grid, opens the append form instead of moving.
      if (rows == 0 || row == rows - 1) {
        appendItem();
        return;
      }
      break;
    case Qt::Key_Escape:
      // Ignored so the dialog receives Escape and closes.
      e->ignore();  // for the window, which closes
      return;
    case Qt::Key_Home:
    case Qt::Key_End:
      // The first and the last record of the order, as the table's own keys go.
      if (rows > 0 && !(e->modifiers() & Qt::ShiftModifier)) {
        const int target = e->key() == Qt::Key_Home ? 0 : rows - 1;
        selectRow(target, true);
        scrollTo(m_model->index(target, std::max(0, currentIndex().column())));
        return;
      }
      break;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_Left:
    case Qt::Key_Right:
      break;
    default:
      // Typed characters do nothing here.
      if (!e->text().isEmpty() && e->text().at(0).isPrint()) return;
      break;
  }
  QTableView::keyPressEvent(e);
}

namespace {

// The record-edit form: one labelled entry per field, OK and Cancel. OK
// takes the texts only when every field can hold its text.
class RecordForm : public QDialog {
 public:
  // Keeps a reference to fields, which must outlive the form; recordForm passes the table's own
  // field list.
  RecordForm(const std::vector<dbf::Field>& fields, const std::vector<std::string>& raw,
             QWidget* parent)
      : QDialog(parent), m_fields(fields), m_out(fields.size()) {
    setObjectName(QStringLiteral("bEditRec"));
    setModal(true);
    auto* outer = new QVBoxLayout(this);
    auto* scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    auto* inner = new QWidget(scroll);
    auto* form = new QFormLayout(inner);
    for (std::size_t i = 0; i < fields.size(); ++i) {
      const dbf::Field& f = fields[i];
      auto* e = new QLineEdit(editText(f, raw[i]), inner);
      e->setObjectName(fromCp437(f.name));
      e->setMaxLength(editLength(f));
      if (f.type == 'N') e->setAlignment(Qt::AlignRight);
      form->addRow(fromCp437(f.name), e);
      m_edits.push_back(e);
      // The starting texts let apply tell which fields were changed.
      m_start.push_back(e->text());
    }
    scroll->setWidget(inner);
    outer->addWidget(scroll);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    outer->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  }

  void accept() override {
    for (std::size_t i = 0; i < m_fields.size(); ++i) {
      QString why;
      // Stops at the first field that cannot take its text, shows the reason and focuses that
      // entry.
      if (!fieldBytes(m_fields[i], m_edits[i]->text(), m_out[i], &why)) {
        kit::msgStop(why, errorTitle());
        m_edits[i]->setFocus();
        return;  // the form stays open
      }
    }
    QDialog::accept();
  }

  // The new bytes of the fields whose text was changed.
  void apply(std::vector<std::string>& raw) const {
    // Unchanged fields keep their stored bytes, so a number stored with other spacing is not
    // rewritten.
    for (std::size_t i = 0; i < m_fields.size(); ++i)
      if (m_edits[i]->text() != m_start[i]) raw[i] = m_out[i];
  }

 private:
  const std::vector<dbf::Field>& m_fields;
  std::vector<QLineEdit*> m_edits;
  QStringList m_start;
  std::vector<std::string> m_out;
};

}  // namespace

bool TMyBrowse::recordForm(std::vector<std::string>& raw, const QString& title) {
  RecordForm dlg(m_sdb.fields(), raw, this);
  dlg.setWindowTitle(title);
  dlg.setFont(font());
  // With 10 fields and a 16-pixel font the height is 90 + 10 × 30 = 390; it is capped at 620.
  const int h = std::min(620, 90 + m_sdb.fieldCount() * (fontMetrics().height() + 14));
  dlg.resize(460, h);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Unchanged texts keep their stored bytes exactly.
  dlg.apply(raw);
  return true;
}

// Reads the record under the selection, then puts the current record back while the form is open.
// On OK it writes every field back, changed or not, and flushes before returning to the kept
// record.
void TMyBrowse::editItem() {
  const std::uint32_t rec = m_model->recNoAt(currentIndex().row());
  if (rec == 0) return;
  const std::uint32_t keep = m_sdb.recNo();
  m_sdb.goTo(rec);
  std::vector<std::string> raw;
  for (int p = 1; p <= m_sdb.fieldCount(); ++p) raw.push_back(m_sdb.fieldGet(p));
  m_sdb.goTo(keep);
  if (!recordForm(raw, QStringLiteral("Kovrin - ") + QString::number(rec))) return;
  m_sdb.goTo(rec);
  bool ok = true;
  // Writing stops at the first failed put; the flush is then skipped and the error shown.
  for (int p = 1; p <= m_sdb.fieldCount() && ok; ++p)
    ok = m_sdb.fieldPutRaw(p, raw[std::size_t(p - 1)]);
  if (ok) ok = m_sdb.flush();
  if (!ok) kit::msgStop(libraryText(m_sdb.error()), errorTitle());
  m_sdb.goTo(keep);
  refresh();
}

void TMyBrowse::appendItem() {
  std::vector<std::string> raw;
  // Each field starts as spaces of its width, which editText shows as empty.
  for (const dbf::Field& f : m_sdb.fields()) raw.emplace_back(std::size_t(f.width), ' ');
  if (!recordForm(raw, QStringLiteral("Kovrin - ") + QString::number(m_sdb.recCount() + 1))) return;
  // The record is appended only after OK, so Cancel leaves the table unchanged.
  bool ok = m_sdb.append();
  for (int p = 1; p <= m_sdb.fieldCount() && ok; ++p)
    ok = m_sdb.fieldPutRaw(p, raw[std::size_t(p - 1)]);
  if (ok) ok = m_sdb.flush();
  if (!ok) {
    kit::msgStop(libraryText(m_sdb.error()), errorTitle());
    refresh();
    return;
  }
  // Points refresh at the new record so its row is selected.
  m_nRecLastValue = m_sdb.recNo();
  refresh();
  if (onChange) onChange();
}

// ---------------------------------------------------------------- window

namespace {

class BForm : public QDialog {
 public:
  using QDialog::QDialog;

 protected:
  void resizeEvent(QResizeEvent* e) override {
    QDialog::resizeEvent(e);
    // Every resize re-lays the grid and the status bar through BFORMRESIZE.
    BFORMRESIZE();
  }
};

// State of the one open browser window; closeBrowser resets it and keeps previousArea.
struct Session {
  BForm* form = nullptr;
  TMyBrowse* browse = nullptr;
  QStatusBar* status = nullptr;
  QLabel* counter = nullptr;
  QMenu* menu = nullptr;
  QAction* rmdel = nullptr;
  dbf::Table* sdb = nullptr;
  // Work area selected before opening; it is selected again on close or on a failed open.
  int previousArea = 1;
  QString path;
};

Session g;

void removeIndexFile() {
  const QString f = tempIndexFile();
  if (QFile::exists(f)) QFile::remove(f);
}

QFont appFontOf() {
  const AppState& a = app();
  // The configured font, or the application's font when no name is set; its size is at least 1,
  // and it is never bold.
  QFont f = a.APPFONTNAME.isEmpty() ? QApplication::font() : QFont(a.APPFONTNAME);
  f.setPointSize(std::max(1, int(a.APPFONTSIZE)));
  f.setBold(false);
  return f;
}

QString pad5(std::uint32_t n) {
  // Padded to five, never cut: six-digit record numbers show whole.
  return QString::number(n).rightJustified(5, QLatin1Char(' '));
}

// A change that rewrites the table: all of it reaches the file, or none.
// On failure the marks go back to what they were and the user is told.
bool commitOrRestore(dbf::Table& t, QList<std::uint32_t>& cargo,
                     const QList<std::uint32_t>& saved) {
  // Restores the marks the caller saved when the commit fails.
  if (t.commitBatch()) return true;
  cargo = saved;
  kit::msgStop(libraryText(t.error()), errorTitle());
  return false;
}

}  // namespace

QString tempIndexFile() {
  return QDir(app().APPDIR).filePath(QStringLiteral("kovrin.ntx"));
}

TMyBrowse* currentBrowse() {
  return g.browse;
}

// which == 1 hands the file to the shell and returns nullptr; 2 opens MGRFILE and any other value
// opens DBFOFILE. It returns the built window, or nullptr when the table cannot be opened for
// writing.
QDialog* openBrowser(int which) {
  AppState& a = app();
  const QString path = which == 1 ? a.SQLFILE : which == 2 ? a.MGRFILE : a.DBFOFILE;
  // Flagged records stay visible as rows so they can be unmarked, and the model can keep its
  // identity mapping.
  dbf::HideDeleted(false);
  if (which == 1) {
    kit::shellOpen(path);
    removeIndexFile();
    return nullptr;
  }
  // Only one browser window exists at a time.
  if (g.form) closeBrowser();

  g.previousArea = dbf::selected();
  if (dbf::Table* old = dbf::byAlias("sdb")) old->close();
  const bool opened = dbf::use(fsPath(path), "sdb", dbf::Share::Exclusive, true);
  dbf::Table& sdb = dbf::area();
  QString why;
  if (!opened)
    why = libraryText(sdb.error());
  else if (sdb.readOnly())
    why = QStringLiteral("%1 may only be read; the browser needs to write it.").arg(path);
  if (!why.isEmpty()) {
    // A failed or read-only open leaves the previous work area selected, as before.
    sdb.close();
    dbf::select(g.previousArea);
    kit::msgStop(QStringLiteral("The table cannot be opened.\r\n") + why, errorTitle());
    removeIndexFile();
    return nullptr;
  }
  g.sdb = &sdb;
  g.path = path;

  a.AHICON.clear();
  for (int i = 0; i < sdb.fieldCount(); ++i) a.AHICON << QStringLiteral("HEAD_BL");
  a.SRTCOL = 1;
  // A new window starts with column 1 marked as sorted A to Z.
  if (!a.AHICON.isEmpty()) a.AHICON[0] = QStringLiteral("SORT_AZ");

  auto* form = new BForm(QApplication::activeWindow());
  g.form = form;
  form->setObjectName(QStringLiteral("bForm"));
  form->setWindowTitle(QStringLiteral("Kovrin - ") + path);
  form->setModal(true);
  form->setGeometry(0, 0, 820, 540);
  const QFont font = appFontOf();

  g.status = new QStatusBar(form);
  g.status->setObjectName(QStringLiteral("StatusBar"));
  g.status->setSizeGripEnabled(false);
  g.status->setFont(font);
  g.counter = new QLabel(QStringLiteral(" "), g.status);
  g.counter->setObjectName(QStringLiteral("counter"));
  // The counter always shows whole; the key hints give way when the font is
  // too large for their widths, and show whole as tool tips.
  g.counter->setMinimumWidth(
      std::max(70, QFontMetrics(font).horizontalAdvance(QStringLiteral("  ") + T("dbsumrec") +
                                                        QStringLiteral(" 000000 / 000000  "))));
  // Where they must give way they end in an ellipsis, whole in the tool tip.
  QLabel* tip1 = new kit::ElidedLabel(T("dbedtip1"), g.status);
  QLabel* tip2 = new kit::ElidedLabel(T("dbedtip2"), g.status);
  // Caps of 370 and 300 pixels with an Ignored policy let the hints shrink to nothing while the
  // counter keeps its minimum.
  for (auto [tip, width] : {std::pair{tip1, 370}, std::pair{tip2, 300}}) {
    tip->setMaximumWidth(width);
    tip->setMinimumWidth(0);
    tip->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  }
  // Stretch factors share spare width in the same 1 : 370 : 300 proportion.
  g.status->addWidget(g.counter, 1);
  g.status->addWidget(tip1, 370);
  g.status->addWidget(tip2, 300);

  g.browse = new TMyBrowse(sdb, form);
  TMyBrowse* b = g.browse;
  b->setObjectName(QStringLiteral("brdbedit"));
  b->setFont(font);
  b->setGeometry(10, 10, 610, 390);
  b->loadHeaderImages(a.AHICON);
  b->setToolTip(T("dbetooltip").replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // The grid reaches the window only through these free functions, which read g.
  b->onChange = [] { ROWCHANGED(); };
  b->onRightClick = [] { SHOWCONMENU(); };
  b->onHeaderClick = [](int column) { COLHCLICK(column); };

  g.menu = new QMenu(form);
  g.menu->setObjectName(QStringLiteral("condbmenu"));
  // Adds a menu action that runs action when triggered, named for lookup by object name.
  auto item = [&](const char* name, const QString& caption, std::function<void()> action) {
    QAction* act = g.menu->addAction(kit::menuText(caption));
    act->setObjectName(QString::fromLatin1(name));
    QObject::connect(act, &QAction::triggered, form, [action] { action(); });
    return act;
  };
  const QString file = path;
  item("cdbredit", T("condbedit"), [] {
    // Posting Return makes the grid's key handler open the record form, as the key would.
    QCoreApplication::postEvent(g.browse,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
  });
  item("cdbrmark", T("condbmark"), [] { TOGGLEMARKREC(); });
  item("cdbrins", T("condbins"), [] { RECINS(); });
  item("cdbradd", T("condbadd"), [] { g.browse->appendItem(); });
  item("cdbrdel", T("condbdel"), [] { RECDEL(); });
  // Kept so record actions can enable it only while marks exist.
  g.rmdel = item("cdbrmdel", T("condbmarkdel"), [] { RECMARKDEL(); });
  g.menu->addSeparator();
  item("cdbexcel", T("condbexcel"), [file] { EXTOEXCEL(*g.browse, file); });
  item("cdboffice", T("condboffice"), [file] { EXTOOPENOFFICE(*g.browse, file); });
  g.menu->addSeparator();
  item("cdbhelp", T("condbhelp"), [] { SHOWHELP(); });
  item("cdbmail", T("sendmail"), [] { SENDAUTHMAIL(); });
  item("cdbabout", T("about"), [] { SHOWABOUT(); });
  g.menu->addSeparator();
  item("cdbexit", T("condbexit"), [] { g.form->close(); });
  form->setContextMenuPolicy(Qt::CustomContextMenu);
  QObject::connect(form, &QWidget::customContextMenuRequested, form,
                   [](const QPoint&) { SHOWCONMENU(); });

  // The window's hot keys. The browse hands them over as well, for the
  // moments its window is not the active one (just after a box closed).
  auto hotKey = [file](int key) {
    // Returns true when the key was handled, so the grid does not also act on it.
    switch (key) {
      case Qt::Key_F1:
        SHOWHELP();
        return true;
      case Qt::Key_F4:
        EXTOEXCEL(*g.browse, file);
        return true;
      case Qt::Key_F5:
        EXTOOPENOFFICE(*g.browse, file);
        return true;
      case Qt::Key_Insert:
        RECINS();
        return true;
      case Qt::Key_Space:
        TOGGLEMARKREC();
        return true;
      case Qt::Key_Delete:
        RECDEL();
        return true;
      default:
        return false;
    }
  };
  for (int key :
       {Qt::Key_F1, Qt::Key_F4, Qt::Key_F5, Qt::Key_Insert, Qt::Key_Space, Qt::Key_Delete}) {
    auto* s = new QShortcut(QKeySequence(key), form);
    s->setContext(Qt::WindowShortcut);
    // One shortcut per key, active anywhere in the window.
    QObject::connect(s, &QShortcut::activated, form, [hotKey, key] { hotKey(key); });
  }
  b->onKey = hotKey;
  // Escape is the dialog's own: it closes the window, but first gives up an
  // edit in a cell when one is open.

  a.SRTDESC = true;
  // SRTDESC was just set to true, so the first header click sorts ascending.
  b->columnsBetterAutoFit();

  // The marks: every flagged record, in record-number order.
  for (std::uint32_t r = 1; r <= sdb.recCount(); ++r) {
    // Walks every record by number and collects the flagged ones into aCargo in ascending order.
    sdb.goTo(r);
    if (sdb.deleted()) b->aCargo().append(r);
  }
  g.rmdel->setEnabled(!b->aCargo().isEmpty());

  // m_nRecLastValue is still 0, so refresh selects the row of record 1.
  sdb.goTo(1);
  b->refresh();
  ROWCHANGED();
  BFORMRESIZE();
  if (QScreen* s = QGuiApplication::primaryScreen()) {
    const QRect r = s->availableGeometry();
    // Centred on the primary screen's free area.
    form->move(r.x() + (r.width() - form->width()) / 2, r.y() + (r.height() - form->height()) / 2);
  }
  b->setFocus();
  kit::registerWindow(form);
  return form;
}

// Deleting the form also deletes the grid, menu and status bar it owns. The table is closed, the
// previous area selected again and the index file removed. With no window open only the area and
// file steps run.
void closeBrowser() {
  if (g.form) {
    g.form->hide();
    delete g.form;
  }
  if (g.sdb) g.sdb->close();
  dbf::select(g.previousArea);
  removeIndexFile();
  const int prev = g.previousArea;
  g = Session{};
  g.previousArea = prev;
}

bool EDITDB(int which) {
  QDialog* form = openBrowser(which);
  if (form) {
    // Runs the window modally and tears it down once it closes; the result is true in every case.
    form->exec();
    closeBrowser();
  }
  return true;
}

void BFORMRESIZE() {
  if (!g.form || !g.browse) return;
  const int w = g.form->width(), h = g.form->height();
  // The grid keeps a 10-pixel margin and leaves 80 pixels below it for the status bar.
  g.browse->setGeometry(10, 10, std::max(0, w - 35), std::max(0, h - 80));
  const QFont font = appFontOf();
  g.browse->setFont(font);
  g.status->setFont(font);
  const int sh = g.status->sizeHint().height();
  g.status->setGeometry(0, h - sh, w, sh);
}

void ROWCHANGED() {
  if (!g.sdb || !g.counter) return;
  // Shows, for example, "  <text>    42 /   120": current record number over record count.
  g.counter->setText(QStringLiteral("  ") + T("dbsumrec") + QStringLiteral(" ") +
                     pad5(g.sdb->recNo()) + QStringLiteral(" / ") + pad5(g.sdb->recCount()));
}

void COLHCLICK(int column) {
  if (!g.sdb || column < 1 || column > g.sdb->fieldCount()) return;
  AppState& a = app();
  if (a.SRTCOL >= 1 && a.SRTCOL <= a.AHICON.size())
    a.AHICON[a.SRTCOL - 1] = QStringLiteral("HEAD_BL");
  // The direction flips on each click, whichever column is clicked.
  if (a.SRTDESC) {
    a.SRTDESC = false;
    a.AHICON[column - 1] = QStringLiteral("SORT_AZ");
  } else {
    a.SRTDESC = true;
    a.AHICON[column - 1] = QStringLiteral("SORT_ZA");
  }
  g.browse->loadHeaderImages(a.AHICON);
  const std::string name = g.sdb->fields()[std::size_t(column - 1)].name;
  // The index file goes in the application directory; an empty path builds it without a file.
  if (!g.sdb->createIndex(fsPath(tempIndexFile()), "colidx", name, a.SRTDESC)) {
    // No room for the index file: the sort still works from memory.
    g.sdb->createIndex({}, "colidx", name, a.SRTDESC);
  }
  g.sdb->goTop();
  // The posted Home is handled after refresh and selects the first row of the new order.
  QCoreApplication::postEvent(g.browse,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Home, Qt::NoModifier));
  g.browse->refresh();
  a.SRTCOL = column;
  ROWCHANGED();
}

void SHOWCONMENU() {
  if (g.menu) g.menu->popup(QCursor::pos());
}

// ---------------------------------------------------------------- record actions

namespace {
// No record action while a cell is being edited.
bool ready() {
  return g.sdb && g.browse && !g.browse->editing();
}
}  // namespace

// Flips the current record's flag, keeps aCargo in step, then steps one row down; a failed write
// is reported but not undone here.
void TOGGLEMARKREC() {
  if (!ready()) return;
  dbf::Table& t = *g.sdb;
  if (t.eof()) return;
  QList<std::uint32_t>& cargo = g.browse->aCargo();
  const std::uint32_t n = t.recNo();
  bool ok;
  if (t.deleted()) {
    cargo.removeAll(n);
    ok = t.recall();
  } else {
    if (!cargo.contains(n)) cargo.append(n);
    ok = t.deleteRecord();
  }
  if (ok) ok = t.flush();
  if (!ok) kit::msgStop(libraryText(t.error()), errorTitle());
  g.browse->dbSkip();
  QCoreApplication::postEvent(g.browse,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
  g.rmdel->setEnabled(!cargo.isEmpty());
  g.browse->refresh();
  g.browse->setFocusToGrid();
}

// Moves the contents of every record from the target on up by one record number into a newly
// appended record, leaving the target blank. With record 3, before true and 5 records: record 3 is
// blanked, 4 gets the old 3, 5 gets the old 4, and the new 6 gets the old 5.
std::uint32_t DBINSERT(std::uint32_t record, bool before) {
  if (!g.sdb) return 0;
  dbf::Table& t = *g.sdb;
  t.goTo(record);
  if (!before) t.goTo(record + 1);
  const int nf = t.fieldCount();
  const std::uint32_t last = t.recCount();
  std::vector<std::string> carry(static_cast<std::size_t>(nf));
  bool moved = false;
  // At end of file nothing shifts and a blank record is appended.
  if (!t.eof()) {
    // The walk goes by record number, whatever order the grid shows; the
    // deletion flags stay where they are.
    moved = true;
    const std::uint32_t from = t.recNo();
    for (int p = 1; p <= nf; ++p) {
      carry[std::size_t(p - 1)] = t.fieldGet(p);
      t.putBlank(p);
    }
    for (std::uint32_t r = from + 1; r <= last; ++r) {
      t.goTo(r);
      for (int p = 1; p <= nf; ++p) {
        std::string old = t.fieldGet(p);
        t.fieldPutRaw(p, carry[std::size_t(p - 1)]);
        carry[std::size_t(p - 1)] = std::move(old);
      }
    }
  }
  if (t.append() && moved)
    for (int p = 1; p <= nf; ++p) t.fieldPutRaw(p, carry[std::size_t(p - 1)]);
  t.goTo(record);
  return t.recNo();
}

// Flags stay with record numbers, so marks are cleared, renumbered and set again around the shift
// in one batch; marks {2, 5} at n = 4 become {2, 6}.
void RECINS() {
  if (!ready()) return;
  dbf::Table& t = *g.sdb;
  QList<std::uint32_t>& cargo = g.browse->aCargo();
  const QList<std::uint32_t> saved = cargo;
  const std::uint32_t n = t.recNo();
  if (t.beginBatch()) {
    for (std::uint32_t r : cargo)
      if (t.goTo(r)) t.recall();
    for (std::uint32_t& e : cargo)
      if (e >= n) ++e;
    DBINSERT(n, true);
    for (std::uint32_t r : cargo)
      if (t.goTo(r)) t.deleteRecord();
    commitOrRestore(t, cargo, saved);
  } else {
    kit::msgStop(libraryText(t.error()), errorTitle());
  }
  t.goTo(n);
  g.browse->refresh();
  ROWCHANGED();
}

// Asks with the record number and the character fields at positions 1, 3, 4, 5 and 9 (blank where
// a field is absent or not character). It then flags only n, packs, and restores the other marks
// renumbered; marks {2, 7} around deleting 5 become {2, 6}.
void RECDEL() {
  if (!ready()) return;
  dbf::Table& t = *g.sdb;
  if (t.eof()) return;
  const std::uint32_t n = t.recNo();
  QStringList parts;
  for (int p : {1, 3, 4, 5, 9}) {
    QString v;
    if (p <= t.fieldCount() && t.fields()[std::size_t(p - 1)].type == 'C')
      v = fromCp437(trim(t.fieldGet(p)));
    parts << v;
  }
  const QString question = QString::number(n) + QStringLiteral(": ") +
                           parts.join(QLatin1Char(' ')) + QStringLiteral("\r\n\r\n") +
                           T("qstdelrec");
  if (kit::msgYesNo(question, QStringLiteral("Kovrin - ") + T("msgquest"))) {
    QList<std::uint32_t>& cargo = g.browse->aCargo();
    const QList<std::uint32_t> saved = cargo;
    if (t.beginBatch()) {
      cargo.removeAll(n);
      t.goTo(n);
      // The other marks are recalled before the pack so that only record n is removed.
      t.deleteRecord();
      for (std::uint32_t r : cargo)
        if (t.goTo(r)) t.recall();
      t.pack();
      for (std::uint32_t& e : cargo)
        if (e > n) --e;
      for (std::uint32_t r : cargo)
        if (t.goTo(r)) t.deleteRecord();
      commitOrRestore(t, cargo, saved);
    } else {
      kit::msgStop(libraryText(t.error()), errorTitle());
    }
    g.rmdel->setEnabled(!cargo.isEmpty());
  }
  t.goTo(n);
  g.browse->refresh();
  ROWCHANGED();
}

// Packs away every flagged record after one confirmation; the marks are cleared first and restored
// if the pack fails.
void RECMARKDEL() {
  if (!ready()) return;
  dbf::Table& t = *g.sdb;
  const std::uint32_t n = t.recNo();
  QList<std::uint32_t>& cargo = g.browse->aCargo();
  if (cargo.isEmpty()) return;
  const QString question = QString::number(cargo.size()) + T("qstdmnumrec") +
                           QStringLiteral("\r\n\r\n") + T("qstdelmarkrec");
  if (kit::msgYesNo(question, QStringLiteral("Kovrin - ") + T("msgquest"))) {
    const QList<std::uint32_t> saved = cargo;
    cargo.clear();
    if (!t.pack()) {
      cargo = saved;
      kit::msgStop(libraryText(t.error()), errorTitle());
    }
  }
  g.rmdel->setEnabled(!cargo.isEmpty());
  t.goTo(n);
  g.browse->refresh();
  ROWCHANGED();
}

}  // namespace kovrin
