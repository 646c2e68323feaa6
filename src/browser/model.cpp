/*
 * BrowseModel maps grid rows to record numbers and serves the grid a cached page of field contents
 * at a time. Without an order, filter or hidden deleted records, row r is record r + 1 and no list
 * is kept; otherwise visibleRecNos() gives the row order. Reading a page moves the table's current
 * record, which is then restored. Writes pass through writeCheck, then storeAt and store, which
 * put the bytes or memo text, flush and revert on failure. Each write drops the page so the rows
 * are read again from the file; reload() must follow any change to the order or the record count.
 */
#include "browser/model.h"

#include <QColor>
#include <QIcon>
#include <algorithm>

#include "browser/boxtext.h"
#include "browser/fieldtext.h"
#include "common/cp437qt.h"
#include "i18n/lang.h"

namespace kovrin {

namespace {
// For example, row 130 lies in the page that starts at row 128 (130 - 130 % 64) and runs through
// row 191, or to the last row if that comes first.
constexpr int kPageRows = 64;
}  // namespace

BrowseModel::BrowseModel(dbf::Table& table, QObject* parent)
    : QAbstractTableModel(parent), m_table(table) {
  // One image name per field, so header section i finds its icon at m_images[i].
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
  // Identity holds only when the table has no order, no filter and does not hide deleted records.
  m_identity = !m_table.hasOrder() && !m_table.hasFilter() && !m_table.hideDeleted();
  m_order.clear();
  if (m_identity) {
    m_rows = m_table.recCount();
  } else {
    // The order itself, not the records: nothing is read here unless hidden
    // records must be passed over.
    m_order = m_table.visibleRecNos();
    m_rows = std::uint32_t(m_order.size());
  }
  // The old page may hold other records at the same rows, so it is dropped.
  m_pageFirst = -1;
  m_page.clear();
  endResetModel();
}

std::uint32_t BrowseModel::recNoAt(int row) const {
  // Record number 0 belongs to no record, so callers read it as no row.
  if (row < 0 || std::uint32_t(row) >= m_rows) return 0;
  return m_identity ? std::uint32_t(row) + 1 : m_order[std::size_t(row)];
}

int BrowseModel::rowOf(std::uint32_t recNo) const {
  if (recNo == 0) return -1;
  if (m_identity) return recNo <= m_rows ? int(recNo - 1) : -1;
  // A linear search through the order, so its cost grows with the number of rows.
  const auto it = std::find(m_order.begin(), m_order.end(), recNo);
  return it == m_order.end() ? -1 : int(it - m_order.begin());
}

const BrowseModel::Row* BrowseModel::rowAt(int row) const {
  if (row < 0 || std::uint32_t(row) >= m_rows) return nullptr;
  if (m_pageFirst < 0 || row < m_pageFirst || row >= m_pageFirst + int(m_page.size())) {
    // One page around the row; the table's current record is left alone.
    const int first = row - row % kPageRows;
    const int last = std::min<int>(first + kPageRows, int(m_rows));
    // The page is filled by moving the table record by record; the current record is restored
    // afterwards, so the record actions and the selection are not moved.
    const std::uint32_t keep = m_table.recNo();
    m_page.clear();
    m_page.reserve(std::size_t(last - first));
    const int nf = m_table.fieldCount();
    for (int r = first; r < last; ++r) {
      Row out;
      out.recNo = recNoAt(r);
      m_table.goTo(out.recNo);
      out.deleted = m_table.deleted();
      out.content.reserve(std::size_t(nf));
      for (int p = 1; p <= nf; ++p) out.content.push_back(contentOf(p));
      m_page.push_back(std::move(out));
    }
    m_table.goTo(keep);
    m_pageFirst = first;
    ++m_pagesRead;
  }
  // The pointer stays valid until the next page load, reload() or write clears m_page.
  return &m_page[std::size_t(row - m_pageFirst)];
}

QVariant BrowseModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid()) return {};
  const int col = index.column();
  if (col < 0 || col >= m_table.fieldCount()) return {};
  // The column is 0-based here, while field() and the table's field calls are 1-based.
  const dbf::Field& f = m_table.fields()[std::size_t(col)];
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole: {
      const Row* r = rowAt(index.row());
      if (!r) return {};
      return role == Qt::DisplayRole ? displayText(f, r->content[std::size_t(col)])
                                     : editText(f, r->content[std::size_t(col)]);
    }
    case Qt::TextAlignmentRole:
      return QVariant::fromValue(
          Qt::Alignment((f.type == 'N' ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter));
    case Qt::ForegroundRole:
      // Only 'N' fields are blue and right-aligned; 'F' fields are shown like text.
      return f.type == 'N' ? QColor(0, 0, 255) : QColor(0, 0, 0);
    case Qt::BackgroundRole: {
      const Row* r = rowAt(index.row());
      // A deleted record gets the red background; a row that cannot be read gets the grey one.
      return (r && r->deleted) ? QColor(255, 125, 125) : QColor(220, 220, 220);
    }
    default:
      return {};
  }
}

QVariant BrowseModel::headerData(int section, Qt::Orientation o, int role) const {
  if (o != Qt::Horizontal || section < 0 || section >= m_table.fieldCount())
    return QAbstractTableModel::headerData(section, o, role);
  if (role == Qt::DisplayRole) return cp437::toQString(m_table.fields()[std::size_t(section)].name);
  // Icons load from the resource path ":/" plus the name; sections beyond the list get no icon.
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
  // The column + 1 gives the 1-based field position; this returns true only when writeField
  // returns no reason.
  return writeField(recNoAt(index.row()), index.column() + 1, value.toString()).isEmpty();
}

std::string BrowseModel::contentOf(int pos) const {
  if (field(pos).type != 'M') return m_table.fieldGet(pos);
  // A memo that cannot be read shows empty; an edit of it says why.
  std::string text;
  // If the memo cannot be read, the content is empty rather than an error.
  return m_table.memo(pos, text) ? text : std::string();
}

std::vector<std::string> BrowseModel::contents(std::uint32_t recNo) const {
  const std::uint32_t keep = m_table.recNo();
  m_table.goTo(recNo);
  std::vector<std::string> out;
  for (int p = 1; p <= m_table.fieldCount(); ++p) out.push_back(contentOf(p));
  m_table.goTo(keep);
  return out;
}

std::vector<std::string> BrowseModel::blankContents() const {
  std::vector<std::string> out;
  for (const dbf::Field& f : m_table.fields())
    out.emplace_back(f.type == 'M' ? 0 : std::size_t(f.width), ' ');
  return out;
}

QString BrowseModel::store(const std::vector<std::pair<int, std::string>>& changes) {
  bool ok = true;
  for (const auto& [pos, content] : changes) {
    const dbf::Field& f = field(pos);
    // The comparison is with the record that storeAt moved to, so an unchanged field is never
    // written.
    if (content == contentOf(pos)) continue;
    // If the memo file reports a problem, revert also drops fields that this loop already put.
    if (f.type == 'M' && !m_table.memoProblem().empty()) {
      m_table.revert();
      return T("fldmemo").arg(cp437::toQString(f.name), libraryText(m_table.memoProblem()));
    }
    // The first failing put ends the loop; flush runs only when every put succeeded.
    ok = f.type == 'M' ? m_table.putMemo(pos, content) : m_table.fieldPutRaw(pos, content);
    if (!ok) break;
  }
  if (ok) ok = m_table.flush();
  if (ok) return {};
  const std::string err = m_table.error();
  // What could not be written is forgotten: the rows show the file.
  m_table.revert();
  return boxText("bfrecfail", err);
}

void BrowseModel::rowWritten(std::uint32_t recNo) {
  // Any write drops the page, and only a record that shows a row reports dataChanged.
  m_pageFirst = -1;
  m_page.clear();
  const int row = rowOf(recNo);
  if (row >= 0) emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

QString BrowseModel::writeField(std::uint32_t recNo, int pos, const QString& text) {
  // A record number outside 1..recCount or a position outside 1..fieldCount is refused before
  // anything is converted.
  if (recNo == 0 || recNo > m_table.recCount() || pos < 1 || pos > m_table.fieldCount())
    return T("fldnorec");
  std::string bytes;
  QString why;
  if (!fieldBytes(field(pos), text, bytes, &why)) return why;
  // writeCheck runs after the conversion, so a text the field cannot hold is reported first.
  if (writeCheck)
    if (why = writeCheck(); !why.isEmpty()) return why;
  return storeAt(recNo, {{pos, bytes}});
}

QString BrowseModel::writeRecord(std::uint32_t recNo, const std::vector<std::string>& before,
                                 const std::vector<std::string>& after) {
  if (recNo == 0 || recNo > m_table.recCount()) return T("fldnorec");
  std::vector<std::pair<int, std::string>> changes;
  // Only the length of the shorter vector is compared; index i is field position i + 1.
  for (std::size_t i = 0; i < after.size() && i < before.size(); ++i)
    if (after[i] != before[i]) changes.emplace_back(int(i + 1), after[i]);
  // With nothing changed this succeeds without asking writeCheck or touching the file.
  if (changes.empty()) return {};
  if (writeCheck)
    if (const QString why = writeCheck(); !why.isEmpty()) return why;
  return storeAt(recNo, changes);
}

QString BrowseModel::storeAt(std::uint32_t recNo,
                             const std::vector<std::pair<int, std::string>>& changes) {
  const std::uint32_t keep = m_table.recNo();
  m_table.goTo(recNo);
  const QString why = store(changes);
  m_table.goTo(keep);
  // rowWritten runs even after a failure, so the row is read again from what the file holds.
  rowWritten(recNo);
  return why;
}

QString BrowseModel::appendRecord(const std::vector<std::string>& contents) {
  if (writeCheck)
    if (const QString why = writeCheck(); !why.isEmpty()) return why;
  const std::uint32_t keep = m_table.recNo();
  QString why;
  if (!m_table.append()) {
    why = boxText("bfrecfail", m_table.error());
    m_table.revert();
  } else {
    std::vector<std::pair<int, std::string>> changes;
    // Every content is passed, and store skips any that already equal what the new record holds.
    for (std::size_t i = 0; i < contents.size(); ++i) changes.emplace_back(int(i + 1), contents[i]);
    why = store(changes);
  }
  // Failed: no new row; the record that was current stays so.
  if (!why.isEmpty()) m_table.goTo(keep);
  // m_rows and m_order are left as they were; the new row shows only after reload().
  m_pageFirst = -1;
  m_page.clear();
  return why;
}

void BrowseModel::setHeaderImages(const QStringList& names) {
  m_images = names;
  // All header sections repaint, so icons from the new list take effect at once.
  if (m_table.fieldCount() > 0) emit headerDataChanged(Qt::Horizontal, 0, m_table.fieldCount() - 1);
}

}  // namespace kovrin
