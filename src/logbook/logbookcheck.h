#pragma once

#include <QString>
#include <string>

namespace kovrin {

// What a look at a Log4OM logbook file found.
enum class LogbookKind {
  CannotOpen,  // no such file, or SQLite refused to open it
  NotLogbook,  // opened, but Informations does not name a Log4OM logbook
  Version1,    // Log4OM 1: known by its DBVersion
  Version2,    // Log4OM 2: known by its ProgramName
};

// Opens the file read-only and never creates it, reads only the table
// Informations, and closes it again.
LogbookKind checkLogbookFile(const QString& path);

// The judgement on the first Informations values, apart from the file.
// programName is null when ProgramName gave no row (or the query failed);
// dbVersion likewise for DBVersion.
LogbookKind judgeLogbookInfo(const std::string* programName, const std::string* dbVersion);

}  // namespace kovrin
