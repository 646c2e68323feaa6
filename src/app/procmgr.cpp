#include "app/procmgr.h"

#include <QCheckBox>

#include "app/boxes.h"
#include "app/inputs.h"
#include "app/mform.h"
#include "common/appstate.h"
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

// The date range checked, the confirmations taken from their boxes, the
// window as the sink.
bool runWith(LogbookSource& source) {
  AppState& a = app();
  MainForm* f = mForm();
  if (f) {
    a.INCLOTW = f->controls().cblotw->isChecked();
    a.INCEQSL = f->controls().cbeqsl->isChecked();
  }
  BoxSink boxes;
  RunSink& sink = f ? static_cast<RunSink&>(*f) : boxes;
  return runUpdate(source, runOptionsOf(a), sink);
}

}  // namespace

bool PROCMGR() {
  // The MySQL run comes with the MySQL logbook access.
  if (app().USEMYSQL) return false;
  return PROCSQLITEMGR();
}

bool PROCSQLITEMGR() {
  if (!CHECKDATERANGE()) return false;
  const AppState& a = app();
  SqliteSource source(a.SQLFILE, a.SQLVERS);
  return runWith(source);
}

}  // namespace kovrin
