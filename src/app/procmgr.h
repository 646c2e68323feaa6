#pragma once

namespace kovrin {

// The update run from the main window: picks the backend's source and runs
// it with the window as its sink. True when the run finished.
bool PROCMGR();
// The update run on the SQLite logbook file; false when it stopped early.
bool PROCSQLITEMGR();

}  // namespace kovrin
