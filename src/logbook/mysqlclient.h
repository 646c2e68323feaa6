#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// The MySQL client library (libmariadb or libmysqlclient, libmysql.dll on
// Windows) is loaded at run time, so the program starts and runs without it.
// path is the file the library probe found. The first library loaded stays
// for the life of the process; later calls only report whether one is there.
bool loadMySqlClient(const std::string& path, std::string* error = nullptr);
bool mySqlClientLoaded();

// The client library file that the MySQL backend would load: the first of its
// names found in the current folder, then in the system's library folders;
// empty when there is none.
QString findMySqlClientLibrary();
// Tests replace the search; an empty function restores it.
void setMySqlClientLibraryFinder(std::function<QString()> finder);

// One column of a result.
struct MySqlField {
  std::string name;
  int type = 0;          // the client library's field type number
  bool numeric = false;  // an integer, decimal or floating-point column
};

// A whole result, every value as the text the server sent (dates and times
// included), NULL kept apart from the empty text.
class MySqlResult {
 public:
  const std::vector<MySqlField>& fields() const { return m_fields; }
  int columnCount() const { return int(m_fields.size()); }
  std::size_t rowCount() const { return m_fields.empty() ? 0 : m_nulls.size() / m_fields.size(); }
  // A row or column past the end reads as NULL.
  bool isNull(std::size_t row, int col) const;
  std::string_view value(std::size_t row, int col) const;

  // Building.
  void setFields(std::vector<MySqlField> fields);
  void add(const char* data, std::size_t n, bool null);
  void clear();

 private:
  std::vector<MySqlField> m_fields;
  std::string m_bytes;
  std::vector<std::size_t> m_ends;
  std::vector<char> m_nulls;
};

// Timeouts in seconds, so that a server that went away never hangs a run.
struct MySqlTimeouts {
  unsigned connect = 10;
  unsigned read = 30;
  unsigned write = 30;
  // The session's waits for a row or table lock another session holds; kept
  // below read, so that the server's answer comes before the client gives
  // the connection up.
  unsigned lockWait = 20;
};

class MySqlStatement;

// One connection to a MySQL or MariaDB server. After the server went away
// (stopped, restarted, the connection cut) the connection counts as lost:
// every later call fails at once with the error that showed it, and nothing
// reconnects behind the caller's back.
class MySqlConnection {
 public:
  MySqlConnection();
  ~MySqlConnection();
  MySqlConnection(const MySqlConnection&) = delete;
  MySqlConnection& operator=(const MySqlConnection&) = delete;

  // Closes any open connection first. The password is used for this call
  // only and never kept. port 0 leaves the choice to the client library
  // (for "localhost" its socket); another port is reached over TCP. An empty
  // database selects none. The session talks utf8mb4, autocommits, is
  // strict and waits for locks shorter than the read timeout, whatever the
  // server's defaults.
  bool connect(const std::string& host, const std::string& user, std::string_view password,
               unsigned port, const std::string& database = {}, const MySqlTimeouts& t = {});
  bool selectDatabase(const std::string& database);
  bool listTables(std::vector<std::string>& tables);
  // Runs one statement; a result set is stored whole into result when given.
  bool query(const std::string& sql, MySqlResult* result = nullptr);
  // A prepared statement on this connection, or null (error() tells why).
  // Statements still open are closed with the connection.
  std::unique_ptr<MySqlStatement> prepare(const std::string& sql);

  bool isOpen() const { return m_handle != nullptr; }
  bool isLost() const { return m_lost; }
  // The error text and code of the last failed call; "No connection to
  // server" when no connection is open.
  std::string error() const;
  unsigned errorCode() const;
  std::string serverVersion() const;
  // major * 10000 + minor * 100 + patch; 0 without a connection.
  unsigned long serverVersionNumber() const;
  unsigned long long lastAffectedRows() const { return m_affected; }
  void close();

 private:
  friend class MySqlStatement;
  bool ready();
  bool failFromHandle();
  bool fail(unsigned code, std::string text);

  void* m_handle = nullptr;  // MYSQL*
  bool m_lost = false;
  unsigned m_errorCode = 0;
  std::string m_error;
  unsigned long long m_affected = 0;
  std::vector<MySqlStatement*> m_statements;
};

// A prepared statement. Parameters are bound as text in order.
class MySqlStatement {
 public:
  ~MySqlStatement();
  MySqlStatement(const MySqlStatement&) = delete;
  MySqlStatement& operator=(const MySqlStatement&) = delete;

  bool execute(const std::vector<std::string_view>& params, MySqlResult* result = nullptr);
  unsigned long long affectedRows() const { return m_affected; }
  // Errors go to the connection too, as its last error.
  std::string error() const { return m_conn ? m_conn->error() : "No connection to server"; }

 private:
  friend class MySqlConnection;
  MySqlStatement(MySqlConnection* conn, void* handle) : m_conn(conn), m_handle(handle) {}
  void detach();
  bool fail();

  MySqlConnection* m_conn;
  void* m_handle;  // MYSQL_STMT*
  unsigned long long m_affected = 0;
};

}  // namespace kovrin
