#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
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

// A QSO's identifier exactly as the logbook holds it, so that a write-back
// reaches that QSO and no other: no trimming, no code page, NULL kept apart.
struct QsoKey {
  enum class Type { Null, Integer, Real, Text, Blob };
  Type type = Type::Null;
  long long integer = 0;
  double real = 0;
  std::string bytes;  // Text (UTF-8 as held) and Blob

  static QsoKey text(std::string_view utf8) {
    QsoKey k;
    k.type = Type::Text;
    k.bytes = std::string(utf8);
    return k;
  }
  bool isNull() const { return type == Type::Null; }
};

// What the code page would cost the write-backs, kept beside the selection's
// rows: every row's identifier as held, and the route of each row whose text
// holds a character code page 437 lacks, as read (UTF-8).
struct HeldTexts {
  std::vector<QsoKey> keys;                        // one per row
  std::unordered_map<size_t, std::string> routes;  // by row
  void clear() {
    keys.clear();
    routes.clear();
  }
  // The route as read, or null when its code page text is exact.
  const std::string* route(size_t row) const {
    const auto it = routes.find(row);
    return it == routes.end() ? nullptr : &it->second;
  }
};

// Appends a route read as UTF-8 to the row being built as code page 437, and
// keeps the logbook's own text in held, under the row's number, when the code
// page cannot give it back.
void appendRoute(QsoList& rows, HeldTexts* held, std::string_view utf8);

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
// to code page 437 and NULL as empty text; held, when given, receives the
// identifiers and routes as the logbook holds them. A failed statement
// leaves rows empty.
SqliteReadResult readSelection(sqlite::Db& db, const Selection& sel, QsoList& rows,
                               HeldTexts* held = nullptr);

}  // namespace kovrin
