// The record actions of the browser window and their entry points.

#include <QCoreApplication>
#include <QKeyEvent>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/boxtext.h"
#include "browser/browser.h"
#include "browser/view.h"
#include "browser/window.h"
#include "common/bytes.h"
#include "common/cp437qt.h"
#include "i18n/lang.h"
#include "kit/kit.h"

namespace kovrin {

namespace {

// A change that rewrites the table: all of it reaches the file, or none.
// On failure the marks go back to what they were and the user is told.
void rewrite(dbf::Table& t, QList<std::uint32_t>& cargo, const std::function<void()>& change) {
  // Taken before the batch, so a failed begin or commit puts back exactly the marks the user saw.
  const QList<std::uint32_t> saved = cargo;
  // If the batch cannot start, change never runs and control falls through to the restore and the
  // message.
  if (t.beginBatch()) {
    change();
    if (t.commitBatch()) return;
  }
  cargo = saved;
  kit::msgStop(boxText("bftablefail", t.error()), errorTitle());
}

}  // namespace

bool BrowserWindow::ready() const {
  // False before a browse exists and while a cell editor is open.
  return m_browse && !m_browse->editing();
}

// Empty when the table may be written; otherwise the reason with the path filled in, with a
// vanished file reported before a changed one.
QString BrowserWindow::notWritable() {
  if (!m_file.stillThere()) return T("bfgone").arg(m_path);
  // Another program may have written it in place, past our advisory lock.
  if (!m_sdb.fileUnchanged()) return T("bfchanged").arg(m_path);
  return {};
}

bool BrowserWindow::tableThere() {
  const QString why = notWritable();
  if (why.isEmpty()) return true;
  kit::msgStop(why, errorTitle());
  return false;
}

// Flips the current record's deletion flag, keeps aCargo in step, flushes, and then steps one row
// down.
void BrowserWindow::toggleMarkRec() {
  if (!ready()) return;
  dbf::Table& t = m_sdb;
  if (t.eof()) return;
  if (!tableThere()) return;
  QList<std::uint32_t>& cargo = m_browse->aCargo();
  // The marks as they were, restored along with the record if the write fails.
  const QList<std::uint32_t> saved = cargo;
  const std::uint32_t n = t.recNo();
  bool ok;
  if (t.deleted()) {
    cargo.removeAll(n);
    ok = t.recall();
  } else {
    if (!cargo.contains(n)) cargo.append(n);
    ok = t.deleteRecord();
  }
  // Written to the file at once, as each mark is made.
  if (ok) ok = t.flush();
  if (!ok) {
    // A mark that could not be written is forgotten: the table and the
    // marks show the file, and no later write brings it in.
    const std::string err = t.error();
    t.revert();
    cargo = saved;
    kit::msgStop(boxText("bfmarkfail", err), errorTitle());
  }
  m_browse->dbSkip();
  // The table moves to the next record now; the grid gets the Down key later, through the event
  // queue.
  QCoreApplication::postEvent(m_browse,
                              new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
  m_rmdel->setEnabled(!cargo.isEmpty());
  m_browse->refresh();
  m_browse->setFocusToGrid();
}

// Shifts the contents of each record from the target on up by one record number, into a newly
// appended record, and blanks the target. With record 3, before true and 5 records: 3 is blanked,
// 4 gets the old 3, 5 gets the old 4, and the new 6 gets the old 5.
std::uint32_t BrowserWindow::dbInsert(std::uint32_t record, bool before) {
  dbf::Table& t = m_sdb;
  t.goTo(record);
  if (!before) t.goTo(record + 1);
  const int nf = t.fieldCount();
  const std::uint32_t last = t.recCount();
  std::vector<std::string> carry(static_cast<std::size_t>(nf));
  bool moved = false;
  // At end of file nothing shifts and only a blank record is appended.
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

// Flags belong to record numbers, so the marks are cleared, renumbered and set again around the
// shift, all in one batch; marks {2, 5} at n = 4 become {2, 6}.
void BrowserWindow::recIns() {
  if (!ready() || !tableThere()) return;
  dbf::Table& t = m_sdb;
  QList<std::uint32_t>& cargo = m_browse->aCargo();
  const std::uint32_t n = t.recNo();
  rewrite(t, cargo, [&] {
    for (std::uint32_t r : cargo)
      if (t.goTo(r)) t.recall();
    for (std::uint32_t& e : cargo)
      if (e >= n) ++e;
    dbInsert(n, true);
    for (std::uint32_t r : cargo)
      if (t.goTo(r)) t.deleteRecord();
  });
  t.goTo(n);
  m_browse->refresh();
  rowChanged();
}

// Confirms with the record number and the character fields at positions 1, 3, 4, 5 and 9. It then
// flags only n, packs, and restores the other marks renumbered; marks {2, 7} around deleting 5
// become {2, 6}.
void BrowserWindow::recDel() {
  if (!ready()) return;
  dbf::Table& t = m_sdb;
  if (t.eof()) return;
  const std::uint32_t n = t.recNo();
  QStringList parts;
  for (int p : {1, 3, 4, 5, 9}) {
    QString v;
    if (p <= t.fieldCount() && t.fields()[std::size_t(p - 1)].type == 'C')
      v = cp437::toQString(trimBoth(t.fieldGet(p)));
    parts << v;
  }
  const QString question = QString::number(n) + QStringLiteral(": ") +
                           parts.join(QLatin1Char(' ')) + QStringLiteral("\r\n\r\n") +
                           T("qstdelrec");
  // The file is checked only after the user says yes, just before writing.
  if (kit::msgYesNo(question, QStringLiteral("Kovrin - ") + T("msgquest")) && tableThere()) {
    QList<std::uint32_t>& cargo = m_browse->aCargo();
    rewrite(t, cargo, [&] {
      cargo.removeAll(n);
      t.goTo(n);
      t.deleteRecord();
      for (std::uint32_t r : cargo)
        if (t.goTo(r)) t.recall();
      t.pack();
      for (std::uint32_t& e : cargo)
        if (e > n) --e;
      for (std::uint32_t r : cargo)
        if (t.goTo(r)) t.deleteRecord();
    });
    m_rmdel->setEnabled(!cargo.isEmpty());
  }
  t.goTo(n);
  m_browse->refresh();
  rowChanged();
}

// Packs away every flagged record after one confirmation; the marks are cleared first and restored
// if the pack fails.
void BrowserWindow::recMarkDel() {
  if (!ready()) return;
  dbf::Table& t = m_sdb;
  const std::uint32_t n = t.recNo();
  QList<std::uint32_t>& cargo = m_browse->aCargo();
  if (cargo.isEmpty()) return;
  const QString question = QString::number(cargo.size()) + T("qstdmnumrec") +
                           QStringLiteral("\r\n\r\n") + T("qstdelmarkrec");
  if (kit::msgYesNo(question, QStringLiteral("Kovrin - ") + T("msgquest")) && tableThere()) {
    const QList<std::uint32_t> saved = cargo;
    cargo.clear();
    if (!t.pack()) {
      cargo = saved;
      kit::msgStop(boxText("bftablefail", t.error()), errorTitle());
    }
  }
  m_rmdel->setEnabled(!cargo.isEmpty());
  t.goTo(n);
  m_browse->refresh();
  rowChanged();
}

// ---------------------------------------------------------------- entry points

void TOGGLEMARKREC() {
  // Each entry point acts on the current browser window and does nothing when there is none.
  if (BrowserWindow* w = BrowserWindow::current()) w->toggleMarkRec();
}

void RECINS() {
  if (BrowserWindow* w = BrowserWindow::current()) w->recIns();
}

std::uint32_t DBINSERT(std::uint32_t record, bool before) {
  BrowserWindow* w = BrowserWindow::current();
  if (!w) return 0;
  // Without a writable table nothing is inserted and the current record number comes back; with no
  // window the result is 0.
  if (!w->tableThere()) return w->browse()->workArea().recNo();
  return w->dbInsert(record, before);
}

void RECDEL() {
  if (BrowserWindow* w = BrowserWindow::current()) w->recDel();
}

void RECMARKDEL() {
  if (BrowserWindow* w = BrowserWindow::current()) w->recMarkDel();
}

}  // namespace kovrin
