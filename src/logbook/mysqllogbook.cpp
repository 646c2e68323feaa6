/*
 * Checks that a MySQL server holds a usable Log4OM logbook, reads a selection from it and writes
 * settled routes back. checkMySqlLogbook walks connect, database, table list, version and row and
 * column probes in order, stops at the first failure with its own key, and hands the open
 * connection on only when all pass. readMySqlSelection runs a selection built by the shared
 * builder as a prepared statement and copies the stored result into a QsoList as code page 437
 * text. MySqlWriteBack prepares its UPDATE on the first write and reuses it for every later QSO on
 * the same connection.
 */
#include "logbook/mysqllogbook.h"

#include "common/bytes.h"
#include "common/cp437.h"
#include "i18n/lang.h"
#include "logbook/cipher.h"

namespace kovrin {

namespace {

// Doubles every backtick inside the name, so "a`b" becomes "`a``b`" and stays one identifier.
std::string quotedName(const std::string& name) {
  std::string out = "`";
  for (const char c : name) {
    if (c == '`') out += '`';
    out += c;
  }
  return out + "`";
}

// substr clamps to the string's length, so a shorter s can never match: "lo" against "log" is
// false.
bool beginsWith(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}

// The writes go through a volatile pointer so that zeroing a buffer about to be cleared is not
// dropped.
void wipe(std::string& s) {
  volatile char* p = s.data();
  for (std::size_t i = 0; i < s.size(); ++i) p[i] = 0;
  s.clear();
}

// The number at the start of the port text, after leading blanks: a sign
// and the digits after it; empty when no digit follows.
std::string_view portNumberText(std::string_view portText) {
  // Only spaces are skipped, not tabs; " -12x" gives "-12", while "+" or "abc" give an empty view.
  std::size_t i = 0;
  while (i < portText.size() && portText[i] == ' ') ++i;
  std::size_t end = i;
  if (end < portText.size() && (portText[end] == '+' || portText[end] == '-')) ++end;
  const std::size_t digits = end;
  while (end < portText.size() && portText[end] >= '0' && portText[end] <= '9') ++end;
  return end == digits ? std::string_view() : portText.substr(i, end - i);
}

}  // namespace

// " 70000" stops at 70000 > 65535 and gives 65536; "-5" gives 65536; "-0" and an empty text give
// 0, the library's default.
unsigned long mySqlPortNumber(std::string_view portText) {
  const std::string_view number = portNumberText(portText);
  if (number.empty()) return 0;
  const bool negative = number[0] == '-';
  unsigned long n = 0;
  for (const char c : number) {
    // Skips the leading sign, the only non-digit the view can hold.
    if (c < '0' || c > '9') continue;
    n = n * 10 + unsigned(c - '0');
    // Returning here also keeps n from overflowing on a very long digit run.
    if (n > 65535) return 65536;  // no port, however long the number
  }
  return negative && n != 0 ? 65536 : n;
}

std::string mySqlPortProblem(std::string_view portText) {
  if (mySqlPortNumber(portText) <= 65535) return {};
  return T("errsqlport").arg(QString::fromLatin1(portNumberText(portText))).toStdString();
}

const char* MySqlLogbookCheck::textKey() const {
  switch (failure) {
    case None:
      return nullptr;
    case Connect:
      return "errsqlconn";
    case SelectDatabase:
      return "errsqldb";
    case ListTables:
      return "errsqllistdb";
    case NoLogTable:
      return "errsqltable";
    case Informations:
    case CountQuery:
    case ColumnsQuery:
      return "errsqlqry";
    case NoVersion:
      return "errsqlchk";
    case Empty:
      return "errsqlrecs";
    case ColumnCount:
      return "errsqlfields";
  }
  // Reached only for a value outside the enum.
  return nullptr;
}

bool MySqlLogbookCheck::withServerText() const {
  switch (failure) {
    case Connect:
    case SelectDatabase:
    case ListTables:
    case Informations:
    case CountQuery:
    case ColumnsQuery:
      return true;
    default:
      return false;
  }
}

std::string mySqlErrorAddition(std::string_view serverText) {
  return "\r\n\r\nERROR:\r\n" + std::string(serverText);
}

// The connection lives in a shared_ptr because the check hands it out as one on success.
MySqlLogbookCheck checkMySqlLogbook(const MySqlLogbookParams& p, const MySqlTimeouts& t) {
  MySqlLogbookCheck res;
  auto conn = std::make_shared<MySqlConnection>();
  auto fail = [&](MySqlLogbookCheck::Failure f) {
    res.failure = f;
    // The error text is read before close, since a closed connection only reports "No connection
    // to server".
    if (res.withServerText()) res.serverText = conn->error();
    conn->close();
    return res;
  };

  // A number outside the ports would reach the library cut to 16 bits: some
  // other port.
  if (std::string why = mySqlPortProblem(p.port); !why.empty()) {
    // A bad port counts as a connect failure whose server text is the localized reason, so the box
    // shows it after "ERROR:".
    res.failure = MySqlLogbookCheck::Connect;
    res.serverText = std::move(why);
    return res;
  }
  std::string password = readStoredPassword(p.storedPassword);
  const bool connected = conn->connect(p.server, p.user, password,
                                       unsigned(mySqlPortNumber(p.port)), std::string(), t);
  // The password is zeroed right after the attempt, whether it connected or not.
  wipe(password);
  if (!connected) return fail(MySqlLogbookCheck::Connect);
  // No database is given to connect, so a wrong one fails here with its own key.
  if (!conn->selectDatabase(p.database)) return fail(MySqlLogbookCheck::SelectDatabase);

  std::vector<std::string> tables;
  if (!conn->listTables(tables) || tables.empty()) return fail(MySqlLogbookCheck::ListTables);
  bool found = false;
  // A prefix match: "logbook" alone also passes this step.
  for (const std::string& name : tables) found = found || beginsWith(name, kMySqlLogTable);
  if (!found) return fail(MySqlLogbookCheck::NoLogTable);
  // A database may hold "logbook" beside (or instead of) "log"; the
  // statements below read "log" itself and fail when it is not there.
  res.table = kMySqlLogTable;

  MySqlResult info;
  if (!conn->query("SELECT * FROM informations", &info)) {
    return fail(MySqlLogbookCheck::Informations);
  }
  int programCol = -1, dbVersionCol = -1;
  for (int c = 0; c < info.columnCount(); ++c) {
    // Names are compared in upper case, and the first matching column of each kind wins.
    const std::string name = upperBytes(info.fields()[size_t(c)].name);
    if (programCol < 0 && beginsWith(name, "PROGRAMNAME")) programCol = c;
    if (dbVersionCol < 0 && beginsWith(name, "DBVERSION")) dbVersionCol = c;
  }
  if (programCol >= 0) {
    // On an empty informations table value(0, col) reads as NULL, an empty view, which gives
    // version 1.
    const std::string v = upperBytes(info.value(0, programCol));
    res.version = v.find("LOG4OM2") != std::string::npos ? 2 : 1;
  } else if (dbVersionCol >= 0) {
    // A DbVersion text with a '6' anywhere in it means version 1; any other text means 2.
    res.version = std::string(info.value(0, dbVersionCol)).find('6') != std::string::npos ? 1 : 2;
  } else {
    return fail(MySqlLogbookCheck::NoVersion);
  }

  const std::string table = quotedName(res.table);
  MySqlResult count;
  if (!conn->query("SELECT COUNT(qsoid) AS recnum FROM " + table, &count)) {
    return fail(MySqlLogbookCheck::CountQuery);
  }
  const std::string_view n = count.value(0, 0);
  // A NULL or missing count reads as empty, so it counts as an empty logbook, as do "0" and a
  // negative number.
  if (n.empty() || n == "0" || n[0] == '-') return fail(MySqlLogbookCheck::Empty);

  MySqlResult first;
  if (!conn->query("SELECT * FROM " + table + " LIMIT 1", &first)) {
    return fail(MySqlLogbookCheck::ColumnsQuery);
  }
  res.columns = first.columnCount();
  // res.columns keeps the seen count even when it does not match the version's.
  if (res.columns != (res.version == 1 ? kMySqlColumnsV1 : kMySqlColumnsV2)) {
    return fail(MySqlLogbookCheck::ColumnCount);
  }
  res.connection = std::move(conn);
  return res;
}

// in is taken by value, so the MySQL flag and the quoted table change only this copy.
Selection buildMySqlSelection(SelectionInputs in, const std::string& table) {
  in.mysql = true;
  in.table = quotedName(table);
  return buildSelection(in);
}

MySqlReadResult readMySqlSelection(MySqlConnection& conn, const Selection& sel, QsoList& rows,
                                   const std::function<void(std::size_t, std::size_t)>& progress,
                                   HeldTexts* held) {
  MySqlReadResult res;
  rows.clear();
  if (held) held->clear();
  MySqlResult result;
  // The statement and its parameters are code page 437 bytes, the
  // connection's texts UTF-8, as with an SQLite logbook.
  auto stmt = conn.prepare(cp437::toUtf8(sel.sql));
  std::vector<std::string> utf8;
  utf8.reserve(sel.params.size());
  for (const std::string& p : sel.params) utf8.push_back(cp437::toUtf8(p));
  // These views point into utf8, which has to outlive execute.
  std::vector<std::string_view> params(utf8.begin(), utf8.end());
  if (!stmt || !stmt->execute(params, &result)) {
    res.status = MySqlReadResult::QueryFailed;
    res.error = conn.error();
    return res;
  }
  // The result is stored whole, so the statement is released before the rows are copied.
  stmt.reset();
  const std::size_t n = result.rowCount();
  if (n == 0) {
    res.status = MySqlReadResult::NoRows;
    return res;
  }
  const int cols = result.columnCount();
  // A list with the same column count is reused after the clear above; any other count replaces
  // it.
  if (rows.columns() != cols) rows = QsoList(cols);
  rows.reserve(n, 0);
  for (std::size_t i = 0; i < n; ++i) {
    if (progress) progress(i + 1, n);
    for (int c = 0; c < cols; ++c) {
      // The last column is taken as the row's key, one per row, with an empty key for NULL.
      if (held && c == cols - 1) {
        held->keys.push_back(result.isNull(i, c) ? QsoKey() : QsoKey::text(result.value(i, c)));
      }
      if (result.isNull(i, c)) {
        rows.add(result.fields()[size_t(c)].numeric ? "0" : "");
      } else if (c == qsocol::QslVia) {
        // Routes go through appendRoute, which can also record into held.
        appendRoute(rows, held, trimBoth(result.value(i, c)));
        rows.endValue();
      } else {
        cp437::appendFromUtf8(rows.bytes(), trimBoth(result.value(i, c)));
        rows.endValue();
      }
    }
  }
  res.status = MySqlReadResult::Ok;
  return res;
}

// Only builds the SQL text; nothing reaches the server until the first write.
MySqlWriteBack::MySqlWriteBack(MySqlConnection& conn, std::string table)
    : m_conn(conn), m_sql("UPDATE " + quotedName(table) + " SET qslvia=? WHERE qsoid=?") {}

MySqlWriteBack::~MySqlWriteBack() = default;

bool MySqlWriteBack::write(std::string_view value, const QsoKey& key, RouteChange kind,
                           WriteBackCounters& c) {
  // A failed prepare leaves m_update null, so the next write tries again and this one counts as
  // failed.
  if (!m_update) m_update = m_conn.prepare(m_sql);
  // The server sends every identifier as text; that text is what it compares.
  const bool ok = m_update && m_update->execute({value, key.bytes});
  countWriteBack(c, kind, ok, 1, ok ? std::string() : m_conn.error());
  return ok;
}

}  // namespace kovrin
