#pragma once

namespace kovrin {

// The update run: picks the backend and runs it.
void PROCMGR();
// The update run on an SQLite logbook file.
void PROCSQLITEMGR();

}  // namespace kovrin
