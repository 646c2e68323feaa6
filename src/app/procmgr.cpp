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
  void error(const QString& text, const QString& title) override { kit::msgStop(text, title); }
  void finished() override {}
};

// The window, or the boxes alone.
RunSink& windowSink() {
  static BoxSink boxes;
  MainForm* f = mForm();
  return f ? static_cast<RunSink&>(*f) : boxes;
}

// The confirmations taken from their boxes, then the run.
RunResult runWith(LogbookSource& source, RunSink& sink) {
  AppState& a = app();
  if (MainForm* f = mForm()) {
    a.INCLOTW = f->controls().cblotw->isChecked();
    a.INCEQSL = f->controls().cbeqsl->isChecked();
  }
  return runUpdate(source, runOptionsOf(a), sink);
}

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
  return runWith(source, windowSink()).finished;
}

bool PROCMYSQLMGR() {
  if (!CHECKDATERANGE()) return false;
  AppState& a = app();
  const std::shared_ptr<MySqlConnection> connection = a.OSERVER;
  MySqlSource source(connection, a.MSQLDB, a.SQLVERS, a.MSQLTABLE.toStdString());
  const RunResult r = runWith(source, windowSink());
  // A failed or empty selection, or a server gone during the run: the
  // logbook must be connected again before the next run.
  if (r.logbookGivenUp) {
    if (a.OSERVER == connection) a.OSERVER.reset();
    SETSTATUS(StatusState::Error);
  }
  return r.finished;
}

}  // namespace kovrin
