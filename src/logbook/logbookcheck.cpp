#include "logbook/logbookcheck.h"

#include <sqlite3.h>

#include <optional>

#include "common/bytes.h"
#include "logbook/sqlitedb.h"

namespace kovrin {

namespace {

bool startsWith(const std::string& s, const char* prefix) {
  return s.rfind(prefix, 0) == 0;
}

// The first column of the first row, or nothing when the query fails or
// finds no row; a failed query is no error here, just no answer.
std::optional<std::string> firstValue(sqlite::Db& db, const char* sql) {
  sqlite::Stmt st(db, sql);
  if (!st.ok()) return std::nullopt;
  if (st.step() != SQLITE_ROW) return std::nullopt;
  return st.text(0);
}

}  // namespace

LogbookKind judgeLogbookInfo(const std::string* programName, const std::string* dbVersion) {
  if (programName) {
    return startsWith(upperBytes(trimBoth(*programName)), "LOG4OM2") ? LogbookKind::Version2
                                                                     : LogbookKind::NotLogbook;
  }
  if (dbVersion) {
    return startsWith(upperBytes(trimBoth(*dbVersion)), "6") ? LogbookKind::Version1
                                                             : LogbookKind::NotLogbook;
  }
  return LogbookKind::NotLogbook;
}

LogbookKind checkLogbookFile(const QString& path) {
  if (path.isEmpty()) return LogbookKind::CannotOpen;
  auto db = sqlite::Db::open(path, sqlite::Db::Mode::ReadOnly);
  if (!db) return LogbookKind::CannotOpen;
  // The DBVersion query runs only when ProgramName gave no row at all.
  const std::optional<std::string> name = firstValue(*db, "SELECT ProgramName FROM Informations");
  if (name) return judgeLogbookInfo(&*name, nullptr);
  const std::optional<std::string> version = firstValue(*db, "SELECT DBVersion FROM Informations");
  return judgeLogbookInfo(nullptr, version ? &*version : nullptr);
}

}  // namespace kovrin
