#pragma once

namespace kovrin {

// The update run: picks the backend and runs it. True when the run finished.
bool PROCMGR();
// The update run on an SQLite logbook file; false when it stopped early.
bool PROCSQLITEMGR();

// How long a statement of the run waits for a lock another program holds on
// the logbook (milliseconds); tests shorten it.
void setRunBusyTimeout(int ms);

// Where the time of the last finished run went, for the benchmark.
struct RunTimes {
  double totalSeconds = 0;      // from the start time to after the sort
  double backupSeconds = 0;     // the copies into "Backup", before the start time
  double readSeconds = 0;       // opening the logbook and reading the selection
  double indexSeconds = 0;      // creating the output, opening and indexing the manager table
  double loopSeconds = 0;       // the QSOs: lookups, write-backs, output records, CSV lines
  double writeBackSeconds = 0;  // the write-backs, their COMMITs included (part of the loop)
  double commitSeconds = 0;     // inside the COMMITs of the write-backs
  double sortSeconds = 0;       // cleaning, sorting and replacing the output table
};
RunTimes lastRunTimes();

}  // namespace kovrin
