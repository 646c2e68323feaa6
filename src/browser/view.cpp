#include "browser/view.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cstdlib>

#include "browser/boxtext.h"
#include "browser/recordform.h"
#include "browser/viewparts.h"
#include "common/cp437qt.h"
#include "kit/kit.h"

namespace kovrin {

TMyBrowse::TMyBrowse(dbf::Table& sdb, QWidget* parent)
    : QTableView(parent), m_sdb(sdb), m_model(new BrowseModel(sdb, this)) {
  setHorizontalHeader(makeBrowseHeader(this));
  // Fixed row heights: the grid never measures rows it does not show. Set
  // before the rows are there, which each setting would otherwise visit.
  verticalHeader()->hide();
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
  verticalHeader()->setDefaultSectionSize(fontMetrics().height() + 6);
  setModel(m_model);
  m_delegate = new FieldDelegate(this);
  m_delegate->written = [this] { m_written = true; };
  setItemDelegate(m_delegate);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setEditTriggers(QAbstractItemView::DoubleClicked);
  setWordWrap(false);
  setTabKeyNavigation(false);
  horizontalHeader()->setSectionsClickable(true);
  horizontalHeader()->setHighlightSections(false);
  horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
  setContextMenuPolicy(Qt::CustomContextMenu);
  connect(horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int section) {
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
  for (const dbf::Field& f : m_sdb.fields()) out << cp437::toQString(f.name);
  return out;
}

QStringList TMyBrowse::fields() const {
  return headers();
}

QList<int> TMyBrowse::columnOrder() const {
  QList<int> out;
  const QHeaderView* h = horizontalHeader();
  for (int v = 0; v < h->count(); ++v) out << h->logicalIndex(v) + 1;
  return out;
}

int TMyBrowse::recCount() {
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

void TMyBrowse::refresh() {
  const int col = std::max(0, currentIndex().column());
  // The selected row keeps its place on the page: after an export, whose
  // first row was the first exported record, the page begins with it again.
  const int rowH = std::max(1, verticalHeader()->defaultSectionSize());
  const int atY = currentIndex().isValid() ? rowViewportPosition(currentIndex().row()) : -1;
  const int place = atY >= 0 && atY < viewport()->height() ? atY / rowH : -1;
  m_model->reload();
  const int rows = m_model->rowCount();
  if (rows == 0) return;
  // Before any row was chosen (Value 1 at opening): the current record's.
  int row = m_model->rowOf(m_nRecLastValue ? m_nRecLastValue : m_sdb.recNo());
  if (row < 0) row = rows - 1;  // its record is gone: the nearest row is the last
  m_quiet = true;
  setCurrentIndex(m_model->index(row, col));
  m_quiet = false;
  m_nRecLastValue = m_model->recNoAt(row);
  if (place >= 0) {
    updateGeometries();                          // the bar's range for the new rows
    verticalScrollBar()->setValue(row - place);  // it counts rows
  }
  scrollTo(m_model->index(row, col));
  // The record actions work on the table's current record: it is the
  // highlighted one again, also after a delete or an export moved it away.
  if (m_sdb.recNo() != m_nRecLastValue) {
    m_sdb.goTo(m_nRecLastValue);
    if (onChange) onChange();
  }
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
    // A memo's text may be long; the cell shows its beginning.
    if (m_model->field(c + 1).type == 'M') w = std::min(w, 40 * fm.averageCharWidth());
    setColumnWidth(c, w);
  }
}

void TMyBrowse::selectRow(int row, bool follow) {
  if (row < 0 || row >= m_model->rowCount()) return;
  const int col = std::max(0, currentIndex().column());
  m_quiet = !follow;
  setCurrentIndex(m_model->index(row, col));
  m_quiet = false;
}

void TMyBrowse::changeEvent(QEvent* e) {
  QTableView::changeEvent(e);
  if (e->type() == QEvent::FontChange) {
    // The header reports every row's new height one by one, a million
    // signals on a large table; the grid is laid out once instead.
    QHeaderView* rows = verticalHeader();
    const bool blocked = rows->blockSignals(true);
    rows->setDefaultSectionSize(fontMetrics().height() + 6);
    rows->blockSignals(blocked);
    updateGeometries();
    viewport()->update();
  }
}

void TMyBrowse::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QTableView::currentChanged(current, previous);
  if (!current.isValid() || m_quiet) return;
  if (previous.isValid() && previous.row() == current.row()) return;
  const std::uint32_t rec = m_model->recNoAt(current.row());
  // The table follows the selected row before the change handler runs.
  m_sdb.goTo(rec);
  m_nRecLastValue = rec;
  if (onChange) onChange();
}

bool TMyBrowse::finishEdit() {
  QWidget* editor = m_delegate->openEditor();
  if (!editing() || !editor) return true;
  if (!m_delegate->commit(editor, true)) return false;
  closeEditor(editor, QAbstractItemDelegate::NoHint);
  return true;
}

void TMyBrowse::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // A refused text stays to be corrected; only Escape gives it up.
  if (hint != QAbstractItemDelegate::RevertModelCache && m_delegate->refused(editor)) return;
  QTableView::closeEditor(editor, hint);
  if (!m_written) return;
  m_written = false;
  // A changed key takes its place in the order at once; the edited record
  // stays the highlighted and current one.
  if (m_sdb.hasOrder()) refresh();
}

void TMyBrowse::mousePressEvent(QMouseEvent* e) {
  // While a refused text waits in its editor, a click elsewhere selects
  // nothing: the editor keeps the focus.
  if (m_delegate->refused(m_delegate->openEditor())) return e->accept();
  QTableView::mousePressEvent(e);
}

void TMyBrowse::mouseDoubleClickEvent(QMouseEvent* e) {
  if (m_delegate->refused(m_delegate->openEditor())) return e->accept();
  QTableView::mouseDoubleClickEvent(e);
}

void TMyBrowse::keyPressEvent(QKeyEvent* e) {
  if (state() == QAbstractItemView::EditingState) return QTableView::keyPressEvent(e);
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
      if (rows == 0 || row == rows - 1) {
        appendItem();
        return;
      }
      break;
    case Qt::Key_Escape:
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

void TMyBrowse::wheelEvent(QWheelEvent* e) {
  const QPoint turn = e->angleDelta();
  if (turn.y() == 0 || std::abs(turn.x()) > std::abs(turn.y())) return QTableView::wheelEvent(e);
  e->accept();
  if (editing()) return;
  // A notch is 120; finer wheels and touch pads send parts of one.
  m_wheelRest += turn.y();
  const int notches = m_wheelRest / 120;
  m_wheelRest %= 120;
  const int rows = m_model->rowCount();
  if (notches == 0 || rows == 0) return;
  const int from = std::max(0, currentIndex().row());
  const int to = std::clamp(from - notches, 0, rows - 1);
  if (to == from) return;
  selectRow(to, true);
  scrollTo(m_model->index(to, std::max(0, currentIndex().column())));
}

bool TMyBrowse::recordForm(std::vector<std::string>& raw, const QString& title) {
  RecordForm dlg(m_sdb.fields(), raw, this);
  dlg.setWindowTitle(title);
  dlg.setFont(font());
  const int h = std::min(620, 90 + m_sdb.fieldCount() * (fontMetrics().height() + 14));
  dlg.resize(460, h);
  if (dlg.exec() != QDialog::Accepted) return false;
  // Unchanged texts keep their stored bytes exactly.
  dlg.apply(raw);
  return true;
}

void TMyBrowse::editItem() {
  const std::uint32_t rec = m_model->recNoAt(currentIndex().row());
  if (rec == 0) return;
  const std::vector<std::string> before = m_model->contents(rec);
  std::vector<std::string> raw = before;
  if (!recordForm(raw, QStringLiteral("Kovrin - ") + QString::number(rec))) return;
  const QString why = m_model->writeRecord(rec, before, raw);
  if (!why.isEmpty()) kit::msgStop(why, errorTitle());
  refresh();
}

void TMyBrowse::appendItem() {
  std::vector<std::string> raw = m_model->blankContents();
  if (!recordForm(raw, QStringLiteral("Kovrin - ") + QString::number(m_sdb.recCount() + 1))) return;
  if (const QString why = m_model->appendRecord(raw); !why.isEmpty()) {
    kit::msgStop(why, errorTitle());
    // No phantom row: the grid and the counter show what the file holds.
    refresh();
    if (onChange) onChange();
    return;
  }
  m_nRecLastValue = m_sdb.recNo();
  refresh();
  if (onChange) onChange();
}

}  // namespace kovrin
