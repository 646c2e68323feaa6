#pragma once

#include "logbook/run.h"

namespace kovrin {

struct AppState;

// The options of a run from the program state (paths, dates, operator,
// confirmations; the version the check found).
RunOptions runOptionsOf(const AppState& a);

// The update run from the main window: picks the backend's source and runs
// it with the window as its sink. True when the run finished.
bool PROCMGR();
// The update run on the SQLite logbook file; false when it stopped early.
bool PROCSQLITEMGR();
// The update run on the MySQL logbook over the open connection; false when
// it stopped early.
bool PROCMYSQLMGR();

}  // namespace kovrin
