#include "app/procmgr.h"

#include <QCheckBox>

#include "app/appstate.h"
#include "app/boxes.h"
#include "app/inputs.h"
#include "app/mform.h"
#include "app/status.h"
#include "common/cp437qt.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/mysqlsource.h"
#include "logbook/run.h"
#include "logbook/sqlitesource.h"

namespace kovrin {

namespace {

// Without a main window a run still shows its boxes.
class BoxSink : public RunSink {
 public:
  void progressStart() override {}
  void progress(double, double) override {}
  void progressEnd() override {}
  void setResults(const QString&) override {}
  void appendResults(const QString&) override {}
  void warning(const QString& text) override { warningBox(text); }
  void error(const QString& text) override { errorBox(text); }
  void finished() override {}
};

// The window, or the boxes alone.
RunSink& windowSink() {
  static BoxSink boxes;
  MainForm* f = mForm();
  return f ? static_cast<RunSink&>(*f) : boxes;
}

// The confirmations taken from their boxes, then the run.
bool runWith(LogbookSource& source, RunSink& sink) {
  AppState& a = app();
  if (MainForm* f = mForm()) {
    a.INCLOTW = f->controls().cblotw->isChecked();
    a.INCEQSL = f->controls().cbeqsl->isChecked();
  }
  return runUpdate(source, runOptionsOf(a), sink).finished;
}

// The MySQL run's own reports: the meter follows the rows as they are
// copied, with no stage marks of its own between reading and the loop, and
// a failed selection statement shows the server's text in the MySQL box.
class MySqlRunSink : public RunSink {
 public:
  MySqlRunSink(RunSink& inner, MySqlSource& source) : m_inner(inner), m_source(source) {
    source.setRowProgress([this](std::size_t i, std::size_t n) { rowCopied(i, n); });
  }
  void progressStart() override { m_inner.progressStart(); }
  void progress(double n, double t) override {
    // The three stage marks after the selection belong to the SQLite run.
    if (m_source.readDone() && m_marksLeft > 0) {
      --m_marksLeft;
      return;
    }
    m_inner.progress(n, t);
  }
  void progressEnd() override { m_inner.progressEnd(); }
  void setResults(const QString& text) override { m_inner.setResults(text); }
  void appendResults(const QString& text) override { m_inner.appendResults(text); }
  void warning(const QString& text) override { m_inner.warning(text); }
  void error(const QString& text) override {
    if (!m_queryBoxShown && m_source.lastRead().status == MySqlReadResult::QueryFailed) {
      m_queryBoxShown = true;
      kit::msgStop(
          T("errsqlqry") + QString::fromUtf8(mySqlErrorAddition(m_source.lastRead().error).c_str()),
          QString::fromLatin1(kMySqlErrorTitle));
      return;
    }
    m_inner.error(text);
  }
  void finished() override { m_inner.finished(); }

 private:
  void rowCopied(std::size_t i, std::size_t n) {
    // One repaint per change of the shown value or colour.
    const int p = int(double(i) / double(n) * 255);
    if (p == m_shown) return;
    m_shown = p;
    m_inner.progress(double(i), double(n));
  }

  RunSink& m_inner;
  MySqlSource& m_source;
  bool m_queryBoxShown = false;
  int m_marksLeft = 3;
  int m_shown = -1;
};

}  // namespace

RunOptions runOptionsOf(const AppState& a) {
  RunOptions o;
  o.appDir = a.APPDIR;
  o.managerFile = a.MGRFILE;
  o.outFile = a.DBFOFILE;
  o.csvFile = a.CSVOFILE;
  o.selection = {a.SQLVERS == 1 ? 1 : 2,
                 a.USEMYSQL,
                 a.SFROMDATE.toStdString(),
                 a.STODATE.toStdString(),
                 cp437::fromQString(a.MSQLOPCALL),
                 a.INCLOTW,
                 a.INCEQSL};
  return o;
}

bool PROCMGR() {
  return app().USEMYSQL ? PROCMYSQLMGR() : PROCSQLITEMGR();
}

bool PROCSQLITEMGR() {
  if (!CHECKDATERANGE()) return false;
  const AppState& a = app();
  SqliteSource source(a.SQLFILE, a.SQLVERS);
  return runWith(source, windowSink());
}

bool PROCMYSQLMGR() {
  if (!CHECKDATERANGE()) return false;
  AppState& a = app();
  MySqlSource source(a.OSERVER, a.MSQLDB, a.SQLVERS, a.MSQLTABLE.toStdString());
  MySqlRunSink sink(windowSink(), source);
  const bool done = runWith(source, sink);
  // A failed or empty selection, or a server gone during the run: the
  // logbook must be connected again before the next run.
  if (source.gaveUp()) SETSTATUS(StatusState::Error);
  return done;
}

}  // namespace kovrin
