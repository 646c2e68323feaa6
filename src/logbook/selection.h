#pragma once

#include <string>
#include <vector>

#include "logbook/records.h"

namespace kovrin {

namespace sqlite {
class Db;
}

// What narrows the selection of one run.
struct SelectionInputs {
  int version = 2;       // LogbookVersion
  bool mysql = false;    // LogbookBackend is MySQL
  std::string fromDate;  // eight digits YYYYMMDD; empty (or blanks) for an open bound
  std::string toDate;
  std::string opCall;       // as stored; empty or blanks for none
  bool includeLotw = true;  // take in QSOs confirmed through LoTW
  bool includeEqsl = true;  // ... through eQSL
  // The logbook table as the statement names it (quoted where needed).
  std::string table = "Log";
};

// The selection statement with its bound parameters, all code page 437 bytes.
struct Selection {
  std::string sql;
  std::vector<std::string> params;  // bound in this order, as text
};

Selection buildSelection(const SelectionInputs& in);

// Reading a selection from an SQLite logbook.
struct SqliteReadResult {
  enum Status {
    Ok,          // at least one QSO
    NoRows,      // the statement ran and selected nothing, or it is not valid here
    Unreadable,  // the database could not be read: locked, not a database, I/O
  };
  Status status = NoRows;
  int code = 0;       // SQLite result code of a failure
  std::string error;  // SQLite's message of a failure
};

// Runs the statement and reads every row whole, values converted from UTF-8
// to code page 437 and NULL as empty text. A failed statement leaves rows
// empty.
SqliteReadResult readSelection(sqlite::Db& db, const Selection& sel, QsoList& rows);

}  // namespace kovrin
