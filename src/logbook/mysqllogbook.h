#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "logbook/mysqlclient.h"
#include "logbook/records.h"
#include "logbook/routes.h"
#include "logbook/selection.h"

namespace kovrin {

// The logbook table of a Log4OM database, as the check looks for it and as
// the selection and the write-back address it. Servers on Linux tell "log"
// from "Log", so one name serves all three.
inline constexpr const char* kMySqlLogTable = "log";
// Columns of the logbook table per version.
inline constexpr int kMySqlColumnsV1 = 139;
inline constexpr int kMySqlColumnsV2 = 93;

// The connection parameters as the settings hold them; the password in its
// stored form.
struct MySqlLogbookParams {
  std::string server;
  std::string port;  // text; the number at its start, the library's default when none
  std::string database;
  std::string user;
  std::string storedPassword;
};

// The number at the start of the port text (after leading blanks, with its
// sign), 0 when there is none or it is 0 (the library's default port);
// 65536 for any number outside the ports, a negative one too.
unsigned long mySqlPortNumber(std::string_view portText);
// Why the port text names no port, in the current language: a number
// outside 0-65535 at its start. Empty for a port, 0, and text that holds
// no number.
std::string mySqlPortProblem(std::string_view portText);

// What the connection check found.
struct MySqlLogbookCheck {
  enum Failure {
    None,
    Connect,         // errsqlconn, with the server's text
    SelectDatabase,  // errsqldb, with the server's text
    ListTables,      // errsqllistdb (failed or empty), with the server's text
    NoLogTable,      // errsqltable
    Informations,    // errsqlqry: the informations query failed, with the server's text
    NoVersion,       // errsqlchk: neither version column
    CountQuery,      // errsqlqry, with the server's text
    Empty,           // errsqlrecs
    ColumnsQuery,    // errsqlqry, with the server's text
    ColumnCount,     // errsqlfields
  };
  Failure failure = None;
  bool ok() const { return failure == None; }
  // The language key of the box text, or null on success.
  const char* textKey() const;
  // Whether the box adds "ERROR:" and the server's text.
  bool withServerText() const;
  std::string serverText;  // the connection's error text of the failed step
  // LogbookVersion: 1 or 2 once the informations table told it (kept when a
  // later step fails), else 0.
  int version = 0;
  std::string table;  // the logbook table the later statements address
  int columns = 0;    // the column count the last step saw
  // Open only on success; a failed check closes what it opened.
  std::shared_ptr<MySqlConnection> connection;
};

// The steps of the check that talk to the server: connect (refused at once
// for a port text that names no port; the password read from its stored
// form for this call only), select the database, list
// its tables, find "log", read the version from "informations", count the
// QSOs and the columns.
MySqlLogbookCheck checkMySqlLogbook(const MySqlLogbookParams& p, const MySqlTimeouts& t = {});

// The title of every MySQL error box, and what follows the message for the
// failures that carry the server's text.
inline constexpr const char* kMySqlErrorTitle = "Kovrin - MySQL-Error";
std::string mySqlErrorAddition(std::string_view serverText);

// The selection on a MySQL logbook: the statement of the SQLite backend with
// the MySQL details and the table as the check found it.
Selection buildMySqlSelection(SelectionInputs in, const std::string& table = kMySqlLogTable);

struct MySqlReadResult {
  enum Status {
    Ok,           // at least one QSO
    QueryFailed,  // errsqlqry with the server's text
    NoRows,       // errsqlrec
  };
  Status status = NoRows;
  std::string error;  // the server's text of a failure
};

// Runs the selection as a prepared statement with its bound parameters and
// copies every row: numeric columns as their decimal text (NULL gives "0"),
// other values with blanks removed at both ends (NULL gives ""). The
// statement goes to the server as UTF-8, the values come back as code page
// 437, converted as an SQLite logbook's are; held, when given, receives the
// identifiers as the server sent them and the routes the code page would
// change. progress is
// called with (i, n) before row i of n, counted from 1. On a failure or no
// rows the caller gives the connection up.
MySqlReadResult readMySqlSelection(
    MySqlConnection& conn, const Selection& sel, QsoList& rows,
    const std::function<void(std::size_t, std::size_t)>& progress = {}, HeldTexts* held = nullptr);

// Writes settled routes back, one UPDATE per QSO in the session's autocommit,
// no transaction of its own. Once the server went away every later write
// fails at once, each counted.
class MySqlWriteBack {
 public:
  explicit MySqlWriteBack(MySqlConnection& conn, std::string table = kMySqlLogTable);
  ~MySqlWriteBack();
  MySqlWriteBack(const MySqlWriteBack&) = delete;
  MySqlWriteBack& operator=(const MySqlWriteBack&) = delete;

  // value is the route as written back (trimmed, upper case) in UTF-8, the
  // logbook's own text; key the identifier as the server sent it. Counts one
  // changed row per successful statement, and the server's text as the last
  // error of a failure.
  bool write(std::string_view value, const QsoKey& key, RouteChange kind, WriteBackCounters& c);

 private:
  MySqlConnection& m_conn;
  std::string m_sql;
  std::unique_ptr<MySqlStatement> m_update;
};

}  // namespace kovrin
