#pragma once

#include <QString>
#include <QStringList>
#include <string>
#include <vector>

namespace kovrin {

// What the check of one input found. The app layer turns it into the box,
// the colour of the path display and the status state.
struct InputCheck {
  bool ok = false;
  int version = 0;                  // the logbook's Log4OM version (1 or 2)
  std::vector<std::string> fields;  // a table's field names, as stored
  long long records = -1;           // a table's records, deleted ones counted
  // The text key of the error box when the check failed; null when it failed
  // silently (no path).
  const char* failureKey = nullptr;
  // The text key of a warning for an input that passed (an output table
  // that holds records).
  const char* warningKey = nullptr;
  QString detail;  // what the lower layer said about a failure, if anything
  // The text key of the reason shown under the failure's text, when the
  // reason is one of ours (a manager table cut short).
  const char* detailKey = nullptr;
};

// Each check first refuses a path that names the same file as another input
// (equal text, or the same file reached by another way).

// The logbook file: a Log4OM 1 or 2 SQLite logbook, read-only, never created.
InputCheck checkLogbookInput(const QString& path, const QStringList& otherPaths);
// The manager table: opens, has RUFZEICHEN and MANAGER, holds a record, and
// holds every record its header counts.
InputCheck checkManagerInput(const QString& path, const QStringList& otherPaths);
// The output table: an existing file is only looked at; otherwise the folder
// must take a new file.
InputCheck checkOutputInput(const QString& path, const QStringList& otherPaths);

}  // namespace kovrin
