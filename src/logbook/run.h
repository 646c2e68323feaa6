#pragma once

#include <QString>

#include "logbook/selection.h"

namespace kovrin {

class LogbookSource;

// What one update run works on, apart from the logbook itself.
struct RunOptions {
  QString appDir;       // the working folder: "Backup", the index and sort files
  QString managerFile;  // the manager table
  QString outFile;      // the output table
  QString csvFile;      // the CSV file beside it
  SelectionInputs selection;
};

// Where a run reports. The main window shows it all; tests and the benchmark
// pass sinks of their own.
class RunSink {
 public:
  virtual ~RunSink() = default;
  // The meter: shown empty at the start, then stage marks (n of 100) and one
  // step per QSO whose shown value changes (n of t), hidden at the end.
  virtual void progressStart() = 0;
  virtual void progress(double n, double t) = 0;
  virtual void progressEnd() = 0;
  // The result lines: replaced, then extended.
  virtual void setResults(const QString& text) = 0;
  virtual void appendResults(const QString& text) = 0;
  // Boxes: a warning lets the run go on, an error has ended it. The title is
  // the whole title line.
  virtual void warning(const QString& text) = 0;
  virtual void error(const QString& text, const QString& title) = 0;
  // The logbook is waiting for a lock: a moment to repaint, never to take
  // input.
  virtual void waiting() {}
  // The run went through: the Run button and the output's edit button may
  // be used again.
  virtual void finished() = 0;
};

// Where the time of a run went, for the benchmark.
struct RunTimes {
  double totalSeconds = 0;   // from the start time to after the sort
  double backupSeconds = 0;  // the copies into "Backup", before the start time
  double readSeconds = 0;    // opening the logbook and reading the selection
  double indexSeconds = 0;   // creating the output, opening and indexing the manager table
  double loopSeconds = 0;    // the QSOs: lookups, write-backs, output records, CSV lines
  double outputSeconds = 0;  // the lookups, output records and CSV lines (beside the write-backs)
  double writeBackSeconds = 0;  // the write-backs, their COMMITs included (part of the loop)
  double commitSeconds = 0;     // inside the COMMITs of the write-backs
  double sortSeconds = 0;       // cleaning, sorting and replacing the output table
};

struct RunResult {
  bool finished = false;  // false when the run stopped early
  RunTimes times;         // complete only for a finished run
  // The source gave its logbook up: it must be connected again.
  bool logbookGivenUp = false;
};

// The update run over any logbook source: backups, selection, output table
// and CSV file, route rules and write-backs, cleaning, sort and counters.
RunResult runUpdate(LogbookSource& source, const RunOptions& options, RunSink& sink);

}  // namespace kovrin
