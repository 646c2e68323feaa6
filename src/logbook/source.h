#pragma once

#include <QString>
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "logbook/inputcheck.h"
#include "logbook/records.h"
#include "logbook/routes.h"
#include "logbook/selection.h"

namespace kovrin {

// How a run lets go of its logbook.
enum class RunEnd {
  Finished,     // after the loop: every write-back is done
  NoSelection,  // the selection failed or found nothing
  Stopped,      // a later step failed (output or manager table)
};

// What reading the selection gave.
struct SourceRead {
  enum class Status { Ok, NoRows, Unreadable };
  Status status = Status::NoRows;
  std::string error;  // the backend's own message of an Unreadable read
};

// A box the source has its own words for.
struct SourceBox {
  QString text;
  QString title;
};

// One logbook backend as the update run sees it. The run owns the order:
// backup, readSelection, writeBack per changed QSO, close, each once.
class LogbookSource {
 public:
  virtual ~LogbookSource() = default;

  // Whether this logbook can be used: its version or the failure's text key.
  virtual InputCheck check() = 0;
  // Copies the logbook into the backup folder, flushed to disk with its
  // entry in the folder, when it is a file of its own. False when that copy
  // could not be made: the run must then leave the logbook alone.
  virtual bool backup(const QString& backupDir) = 0;
  // Reads the whole selection for these inputs (the backend fills in its own
  // parts, such as which statement dialect), and into held each row's
  // identifier and the routes as the logbook holds them. The logbook stays
  // open for the write-backs.
  virtual SourceRead readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) = 0;
  // Writes one settled route back and counts it; the backend decides what a
  // single write-back is bound in (a transaction of its own, or none).
  // value is UTF-8, the logbook's own text; key is never NULL.
  virtual void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                         WriteBackCounters& c) = 0;
  // Lets go of the logbook; nothing of it stays open after a Finished close.
  virtual void close(RunEnd end) = 0;

  // The logbook's file, when it is one (the run keeps its own files off it).
  virtual QString filePath() const { return {}; }
  // Called again and again while the logbook waits for a lock that another
  // program holds; an empty function stops the calls.
  virtual void setWaitHook(std::function<void()> hook) { (void)hook; }
  // The meter while the selection is read, for a source that shows it
  // there: called with (n, t) whenever the shown value changes.
  virtual void setReadProgress(std::function<void(double, double)> progress) { (void)progress; }

  // The result lines' label: the logbook's name and version, ending ": ".
  virtual QString resultLabel() const = 0;
  // Put before the backend's own error text in a box ("SQLite-Error: ").
  virtual QString errorPrefix() const = 0;

  // The text key of the box when the run stops for want of a backup; a
  // logbook that backup() copies names that copy.
  virtual const char* backupFailureKey() const { return "errbackup"; }
  // Whether the run stops when the previous output table or CSV file cannot
  // be backed up: for a logbook that is never copied they are the only
  // backups of the run.
  virtual bool needsOutputBackups() const { return false; }
  // Whether the loop's meter counts one step beyond the QSOs, as the header
  // row of an SQLite result does, or runs over the QSOs alone.
  virtual bool meterCountsHeaderRow() const { return true; }
  // Whether the meter shows the marks between reading and the loop (40, 80
  // and 100 of 100); a source that shows its reading row by row has none.
  virtual bool showsStageMarks() const { return true; }
  // The box of a selection that could not be read, when the backend has its
  // own words and title for it; otherwise the run shows its own.
  virtual std::optional<SourceBox> unreadableBox(const std::string& error) const {
    (void)error;
    return std::nullopt;
  }
  // Whether the source gave its logbook up during the run (a connection
  // closed), so that it must be connected again before the next run.
  virtual bool gaveUp() const { return false; }

  // The time spent in write-backs and in their commits, for the benchmark.
  virtual std::chrono::nanoseconds writeTime() const { return {}; }
  virtual std::chrono::nanoseconds commitTime() const { return {}; }
};

}  // namespace kovrin
