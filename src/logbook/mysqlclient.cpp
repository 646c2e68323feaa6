/*
 * Loads a MySQL or MariaDB client library at run time and wraps it in a connection, prepared
 * statements and a result table. loadMySqlClient() has to succeed before connect() can: it looks
 * up every function into the global table g_api and starts the library, and every later library
 * call goes through that table. MySqlConnection owns the MYSQL handle and keeps the last error,
 * its code and a lost flag, which ready() checks before each call. Statements it prepares are
 * listed in it, so closing it closes their handles first. Rows from either path are copied as text
 * into a MySqlResult, which keeps every cell in one byte string with an end offset and a null flag
 * per cell.
 */
#include "logbook/mysqlclient.h"

// Windows' own headers first: the client headers pull in winsock2.h, which
// must come before windows.h, and std::min/std::max need NOMINMAX.
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
// clang-format off
#include <winsock2.h>
#include <windows.h>
// clang-format on
#else
#include <dlfcn.h>
#endif

#include <errmsg.h>
#include <mysql.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <mutex>

namespace kovrin {

namespace {

// The functions we take from the library. Only calls and option numbers
// that libmariadb and libmysqlclient share (and lay out alike) are used.
struct Api {
  decltype(&::mysql_server_init) server_init = nullptr;
  decltype(&::mysql_init) init = nullptr;
  decltype(&::mysql_options) options = nullptr;
  decltype(&::mysql_real_connect) real_connect = nullptr;
  decltype(&::mysql_set_character_set) set_character_set = nullptr;
  decltype(&::mysql_close) close = nullptr;
  decltype(&::mysql_error) error = nullptr;
  decltype(&::mysql_errno) errnum = nullptr;
  decltype(&::mysql_select_db) select_db = nullptr;
  decltype(&::mysql_real_query) real_query = nullptr;
  decltype(&::mysql_store_result) store_result = nullptr;
  decltype(&::mysql_free_result) free_result = nullptr;
  decltype(&::mysql_num_fields) num_fields = nullptr;
  decltype(&::mysql_fetch_fields) fetch_fields = nullptr;
  decltype(&::mysql_fetch_row) fetch_row = nullptr;
  decltype(&::mysql_fetch_lengths) fetch_lengths = nullptr;
  decltype(&::mysql_field_count) field_count = nullptr;
  decltype(&::mysql_affected_rows) affected_rows = nullptr;
  decltype(&::mysql_list_tables) list_tables = nullptr;
  decltype(&::mysql_get_server_info) server_info = nullptr;
  decltype(&::mysql_get_server_version) server_version = nullptr;
  decltype(&::mysql_stmt_init) stmt_init = nullptr;
  decltype(&::mysql_stmt_prepare) stmt_prepare = nullptr;
  decltype(&::mysql_stmt_param_count) stmt_param_count = nullptr;
  decltype(&::mysql_stmt_bind_param) stmt_bind_param = nullptr;
  decltype(&::mysql_stmt_execute) stmt_execute = nullptr;
  decltype(&::mysql_stmt_attr_set) stmt_attr_set = nullptr;
  decltype(&::mysql_stmt_store_result) stmt_store_result = nullptr;
  decltype(&::mysql_stmt_result_metadata) stmt_result_metadata = nullptr;
  decltype(&::mysql_stmt_bind_result) stmt_bind_result = nullptr;
  decltype(&::mysql_stmt_fetch) stmt_fetch = nullptr;
  decltype(&::mysql_stmt_free_result) stmt_free_result = nullptr;
  decltype(&::mysql_stmt_affected_rows) stmt_affected_rows = nullptr;
  decltype(&::mysql_stmt_close) stmt_close = nullptr;
  decltype(&::mysql_stmt_error) stmt_error = nullptr;
  decltype(&::mysql_stmt_errno) stmt_errno = nullptr;
};

// Written only under g_loadMutex by a load that found every function; connect() refuses to run
// before that.
Api g_api;
bool g_loaded = false;
std::mutex g_loadMutex;

// The error text without a handle; error() also reports it when nothing else was recorded.
constexpr const char* kNoConnection = "No connection to server";

#ifdef _WIN32
using LibHandle = HMODULE;
// The path arrives as UTF-8 and is widened for LoadLibraryW. The first call measures the length
// including the terminator; a failed measure still leaves a one-character buffer.
LibHandle openLibrary(const std::string& path) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0);
  std::wstring w(size_t(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, w.data(), n);
  return LoadLibraryW(w.c_str());
}
void* symbol(LibHandle h, const char* name) {
  return reinterpret_cast<void*>(GetProcAddress(h, name));
}
void closeLibrary(LibHandle h) {
  FreeLibrary(h);
}
std::string loadError() {
  return "LoadLibrary failed, code " + std::to_string(GetLastError());
}
#else
using LibHandle = void*;
LibHandle openLibrary(const std::string& path) {
  // RTLD_NOW resolves every symbol at load, so a library with unresolved symbols fails here rather
  // than at a later call; RTLD_LOCAL keeps its symbols out of the global namespace.
  return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}
void* symbol(LibHandle h, const char* name) {
  return dlsym(h, name);
}
void closeLibrary(LibHandle h) {
  dlclose(h);
}
std::string loadError() {
  // dlerror() is null when no error is pending; a fixed text is returned then.
  const char* e = dlerror();
  return e ? e : "cannot load the library";
}
#endif

// Casts the looked-up symbol to the member's pointer type; on failure records the name so the
// caller can report which function is missing.
template <typename T>
bool take(LibHandle h, T& fn, const char* name, std::string& missing) {
  fn = reinterpret_cast<T>(symbol(h, name));
  if (!fn) missing = name;
  return fn != nullptr;
}

// Column types whose text is a number; fieldsOf marks such columns numeric.
bool isNumericType(int t) {
  switch (t) {
    case MYSQL_TYPE_TINY:
    case MYSQL_TYPE_SHORT:
    case MYSQL_TYPE_LONG:
    case MYSQL_TYPE_LONGLONG:
    case MYSQL_TYPE_INT24:
    case MYSQL_TYPE_DECIMAL:
    case MYSQL_TYPE_NEWDECIMAL:
    case MYSQL_TYPE_FLOAT:
    case MYSQL_TYPE_DOUBLE:
      return true;
    default:
      return false;
  }
}

// Errors after which the connection is gone for good.
bool isConnectionGone(unsigned code) {
  return code == CR_SERVER_GONE_ERROR || code == CR_SERVER_LOST || code == 2055 /* lost, extended */
         || code == 1927 /* connection killed */ || code == 1053 /* server shutdown */;
}

// The name is copied by name_length, so it is not cut at an embedded NUL; a null name gives an
// empty one.
std::vector<MySqlField> fieldsOf(MYSQL_FIELD* f, unsigned n) {
  std::vector<MySqlField> out;
  out.reserve(n);
  for (unsigned i = 0; i < n; ++i) {
    MySqlField m;
    m.name.assign(f[i].name ? f[i].name : "", f[i].name_length);
    m.type = int(f[i].type);
    m.numeric = isNumericType(m.type);
    out.push_back(std::move(m));
  }
  return out;
}

MYSQL* h(void* p) {
  return static_cast<MYSQL*>(p);
}
MYSQL_STMT* st(void* p) {
  return static_cast<MYSQL_STMT*>(p);
}

}  // namespace

// Serialised by g_loadMutex; after one success every call returns true whatever the path, so a
// second library is never loaded. The && chain stops at the first missing function, and only that
// name is reported. Nothing reaches g_api until every function was found and server_init returned
// 0, so a failed load unloads the library and leaves g_api and g_loaded untouched.
bool loadMySqlClient(const std::string& path, std::string* error) {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  if (g_loaded) return true;
  auto fail = [&](std::string e) {
    if (error) *error = std::move(e);
    return false;
  };
  if (path.empty()) return fail("no client library file");
  LibHandle lib = openLibrary(path);
  if (!lib) return fail(loadError());
  Api a;
  std::string missing;
  const bool all =
      take(lib, a.server_init, "mysql_server_init", missing) &&
      take(lib, a.init, "mysql_init", missing) && take(lib, a.options, "mysql_options", missing) &&
      take(lib, a.real_connect, "mysql_real_connect", missing) &&
      take(lib, a.set_character_set, "mysql_set_character_set", missing) &&
      take(lib, a.close, "mysql_close", missing) && take(lib, a.error, "mysql_error", missing) &&
      take(lib, a.errnum, "mysql_errno", missing) &&
      take(lib, a.select_db, "mysql_select_db", missing) &&
      take(lib, a.real_query, "mysql_real_query", missing) &&
      take(lib, a.store_result, "mysql_store_result", missing) &&
      take(lib, a.free_result, "mysql_free_result", missing) &&
      take(lib, a.num_fields, "mysql_num_fields", missing) &&
      take(lib, a.fetch_fields, "mysql_fetch_fields", missing) &&
      take(lib, a.fetch_row, "mysql_fetch_row", missing) &&
      take(lib, a.fetch_lengths, "mysql_fetch_lengths", missing) &&
      take(lib, a.field_count, "mysql_field_count", missing) &&
      take(lib, a.affected_rows, "mysql_affected_rows", missing) &&
      take(lib, a.list_tables, "mysql_list_tables", missing) &&
      take(lib, a.server_info, "mysql_get_server_info", missing) &&
      take(lib, a.server_version, "mysql_get_server_version", missing) &&
      take(lib, a.stmt_init, "mysql_stmt_init", missing) &&
      take(lib, a.stmt_prepare, "mysql_stmt_prepare", missing) &&
      take(lib, a.stmt_param_count, "mysql_stmt_param_count", missing) &&
      take(lib, a.stmt_bind_param, "mysql_stmt_bind_param", missing) &&
      take(lib, a.stmt_execute, "mysql_stmt_execute", missing) &&
      take(lib, a.stmt_attr_set, "mysql_stmt_attr_set", missing) &&
      take(lib, a.stmt_store_result, "mysql_stmt_store_result", missing) &&
      take(lib, a.stmt_result_metadata, "mysql_stmt_result_metadata", missing) &&
      take(lib, a.stmt_bind_result, "mysql_stmt_bind_result", missing) &&
      take(lib, a.stmt_fetch, "mysql_stmt_fetch", missing) &&
      take(lib, a.stmt_free_result, "mysql_stmt_free_result", missing) &&
      take(lib, a.stmt_affected_rows, "mysql_stmt_affected_rows", missing) &&
      take(lib, a.stmt_close, "mysql_stmt_close", missing) &&
      take(lib, a.stmt_error, "mysql_stmt_error", missing) &&
      take(lib, a.stmt_errno, "mysql_stmt_errno", missing);
  if (!all) {
    closeLibrary(lib);
    return fail("the client library lacks " + missing);
  }
  if (a.server_init(0, nullptr, nullptr) != 0) {
    closeLibrary(lib);
    return fail("the client library did not start");
  }
  g_api = a;
  g_loaded = true;  // the library stays loaded until the process ends
  return true;
}

bool mySqlClientLoaded() {
  std::lock_guard<std::mutex> lock(g_loadMutex);
  return g_loaded;
}

// --- Finding the library file

namespace {

// Built on first use; an empty function means the file search below is used.
std::function<QString()>& finderOverride() {
  static std::function<QString()> f;
  return f;
}

QStringList libraryNames() {
#ifdef Q_OS_WIN
  return {QStringLiteral("libmysql.dll")};
#else
  // Only these two sonames are tried, MariaDB's first.
  return {QStringLiteral("libmariadb.so.3"), QStringLiteral("libmysqlclient.so.21")};
#endif
}

// On Linux: /usr/local/lib, then the multiarch folders of the build's architecture when it is one
// of the four known, then the lib64 and lib folders.
QStringList systemLibraryFolders() {
#ifdef Q_OS_WIN
  return {QStringLiteral("c:\\Windows"), QStringLiteral("c:\\Windows\\System32"),
          QStringLiteral("c:\\Windows\\SysWOW64")};
#else
  QStringList folders{QStringLiteral("/usr/local/lib")};
#if defined(__x86_64__)
  const QString triple = QStringLiteral("x86_64-linux-gnu");
#elif defined(__aarch64__)
  const QString triple = QStringLiteral("aarch64-linux-gnu");
#elif defined(__i386__)
  const QString triple = QStringLiteral("i386-linux-gnu");
#elif defined(__arm__)
  const QString triple = QStringLiteral("arm-linux-gnueabihf");
#else
  const QString triple;
#endif
  if (!triple.isEmpty()) {
    folders << QStringLiteral("/usr/lib/") + triple << QStringLiteral("/lib/") + triple;
  }
  folders << QStringLiteral("/usr/lib64") << QStringLiteral("/lib64") << QStringLiteral("/usr/lib")
          << QStringLiteral("/lib");
  return folders;
#endif
}

// Folders are the outer loop, so the second name in an earlier folder beats the first name in a
// later one; the first file found is returned.
QString searchLibrary() {
  // The current folder first, for every name, as the loader will look.
  QStringList folders{QDir::currentPath()};
  folders << systemLibraryFolders();
  for (const QString& folder : folders) {
    for (const QString& name : libraryNames()) {
      const QString path = QDir(folder).filePath(name);
      if (QFileInfo(path).isFile()) return QDir::toNativeSeparators(path);
    }
  }
  return {};
}

}  // namespace

// A finder set through setMySqlClientLibraryFinder replaces the search entirely; an empty text
// from either means no library was found.
QString findMySqlClientLibrary() {
  return finderOverride() ? finderOverride()() : searchLibrary();
}

// An empty function brings back the file search.
void setMySqlClientLibraryFinder(std::function<QString()> finder) {
  finderOverride() = std::move(finder);
}

// --- MySqlResult

bool MySqlResult::isNull(std::size_t row, int col) const {
  if (col < 0 || col >= columnCount() || row >= rowCount()) return true;
  return m_nulls[row * m_fields.size() + size_t(col)] != 0;
}

// Cell i runs from the end of cell i-1 to m_ends[i]. Values "ab", null, "c" give m_bytes "abc" and
// ends 2, 2, 3, so cell 2 spans 2..3. A null cell is empty here; only isNull() tells it from an
// empty text.
std::string_view MySqlResult::value(std::size_t row, int col) const {
  if (col < 0 || col >= columnCount() || row >= rowCount()) return {};
  const std::size_t i = row * m_fields.size() + size_t(col);
  const std::size_t begin = i ? m_ends[i - 1] : 0;
  return std::string_view(m_bytes).substr(begin, m_ends[i] - begin);
}

// Clears everything first, so no rows from an earlier field list remain.
void MySqlResult::setFields(std::vector<MySqlField> fields) {
  clear();
  m_fields = std::move(fields);
}

// Cells must come row by row, one per field in field order, for the index arithmetic of value()
// and isNull() to hold.
void MySqlResult::add(const char* data, std::size_t n, bool null) {
  if (!null && n) m_bytes.append(data, n);
  m_ends.push_back(m_bytes.size());
  m_nulls.push_back(null ? 1 : 0);
}

void MySqlResult::clear() {
  m_fields.clear();
  m_bytes.clear();
  m_ends.clear();
  m_nulls.clear();
}

// --- MySqlConnection

MySqlConnection::MySqlConnection() = default;

MySqlConnection::~MySqlConnection() {
  close();
}

// Statements are detached before the handle closes, so each closes its own handle while the
// connection still exists and never reaches back to it. m_lost is reset; the last error text and
// code stay.
void MySqlConnection::close() {
  for (MySqlStatement* s : m_statements) s->detach();
  m_statements.clear();
  if (m_handle) g_api.close(h(m_handle));
  m_handle = nullptr;
  m_lost = false;
}

// Always returns false, so callers can return it directly; a code from isConnectionGone marks the
// connection lost until close() or connect().
bool MySqlConnection::fail(unsigned code, std::string text) {
  m_errorCode = code;
  m_error = std::move(text);
  if (isConnectionGone(code)) m_lost = true;
  return false;
}

bool MySqlConnection::failFromHandle() {
  return fail(g_api.errnum(h(m_handle)), g_api.error(h(m_handle)));
}

bool MySqlConnection::ready() {
  // Without a handle this records the no-connection error and its code.
  if (!m_handle) return fail(CR_CONNECTION_ERROR, kNoConnection);
  // Keep the error that showed the loss: every later call fails with it.
  return !m_lost;
}

// A fresh object, with no handle and nothing recorded, reports the no-connection text.
std::string MySqlConnection::error() const {
  if (!m_handle && m_error.empty()) return kNoConnection;
  return m_error;
}

unsigned MySqlConnection::errorCode() const {
  return m_errorCode;
}

bool MySqlConnection::connect(const std::string& host, const std::string& user,
                              std::string_view password, unsigned port, const std::string& database,
                              const MySqlTimeouts& t) {
  // Any earlier session is closed and the error state reset, so a failed connect leaves only its
  // own error.
  close();
  m_error.clear();
  m_errorCode = 0;
  if (!mySqlClientLoaded()) return fail(CR_CONNECTION_ERROR, kNoConnection);
  MYSQL* m = g_api.init(nullptr);
  if (!m) return fail(CR_OUT_OF_MEMORY, "MySQL client out of memory");
  const unsigned ct = t.connect, rt = t.read, wt = t.write;
  // The timeouts are set on the handle before real_connect.
  g_api.options(m, MYSQL_OPT_CONNECT_TIMEOUT, &ct);
  g_api.options(m, MYSQL_OPT_READ_TIMEOUT, &rt);
  g_api.options(m, MYSQL_OPT_WRITE_TIMEOUT, &wt);
  // For "localhost" the library would take its Unix socket (or named pipe)
  // and drop the port; a port the user gave means TCP on that port.
  if (port != 0 && (host.empty() || host == "localhost")) {
    const unsigned tcp = MYSQL_PROTOCOL_TCP;
    g_api.options(m, MYSQL_OPT_PROTOCOL, &tcp);
  }
  // Asked for, not left to the library's default: the texts are converted
  // from and to UTF-8, as an SQLite logbook's are.
  g_api.options(m, MYSQL_SET_CHARSET_NAME, "utf8mb4");
  // The client library wants the password NUL-terminated; the copy is wiped
  // as soon as the server has answered.
  std::string pw(password);
  // An empty database name passes null, so the session starts without a default database.
  MYSQL* ok = g_api.real_connect(m, host.c_str(), user.c_str(), pw.c_str(),
                                 database.empty() ? nullptr : database.c_str(), port, nullptr, 0);
  volatile char* p = pw.data();
  for (std::size_t i = 0; i < pw.size(); ++i) p[i] = 0;
  // The error is taken from the handle before it closes; the handle is never stored and m_lost is
  // cleared, so the object stays closed and a later connect can reuse it.
  if (!ok) {
    fail(g_api.errnum(m), g_api.error(m));
    g_api.close(m);
    m_lost = false;
    return false;
  }
  m_handle = m;
  // The session's settings are the program's, set after the server's own
  // (an init_connect runs before them); a session that cannot take them is
  // no connection:
  // - the character set again: an init_connect may have set another;
  // - autocommit: on a server set to autocommit=0 every write-back would be
  //   rolled back when the connection closes;
  // - strict: a value the column cannot hold whole is an error, not a
  //   warning beside a cut value counted as written;
  // - lock waits shorter than the read timeout: a row another program holds
  //   fails that one statement, and the connection stays usable.
  // (A read timeout of 0 is none at all.)
  const unsigned lockWait =
      std::max(1u, t.read == 0 ? t.lockWait : std::min(t.lockWait, t.read - 1));
  // The lock wait is capped at one second below the read timeout and kept at least 1: a lock wait
  // of 50 with a read timeout of 30 gives 29; a read timeout of 0 keeps 50; a read timeout of 1
  // gives max(1, 0) = 1. Both the InnoDB and the general lock wait get it.
  const std::string session =
      "SET autocommit=1, SESSION sql_mode='STRICT_ALL_TABLES,NO_ENGINE_SUBSTITUTION', "
      "SESSION innodb_lock_wait_timeout=" +
      std::to_string(lockWait) + ", SESSION lock_wait_timeout=" + std::to_string(lockWait);
  // A failure here stores the handle's error, closes it and clears m_handle, so the object reads
  // as not connected.
  if (g_api.set_character_set(m, "utf8mb4") != 0 ||
      g_api.real_query(m, session.data(), static_cast<unsigned long>(session.size())) != 0) {
    failFromHandle();
    g_api.close(m);
    m_handle = nullptr;
    m_lost = false;
    return false;
  }
  return true;
}

bool MySqlConnection::selectDatabase(const std::string& database) {
  if (!ready()) return false;
  if (g_api.select_db(h(m_handle), database.c_str()) != 0) return failFromHandle();
  return true;
}

bool MySqlConnection::listTables(std::vector<std::string>& tables) {
  tables.clear();
  if (!ready()) return false;
  // A null pattern lists every table of the current database; rows with a null name are skipped.
  MYSQL_RES* r = g_api.list_tables(h(m_handle), nullptr);
  if (!r) return failFromHandle();
  while (MYSQL_ROW row = g_api.fetch_row(r)) {
    const unsigned long* len = g_api.fetch_lengths(r);
    if (row[0]) tables.emplace_back(row[0], len[0]);
  }
  g_api.free_result(r);
  return true;
}

// result may be null when the rows are not wanted; store_result still reads them and they are
// freed. No result set with a field count of 0 is a statement without rows, and only its
// affected-row count is kept; a field count above 0 means reading the rows failed.
bool MySqlConnection::query(const std::string& sql, MySqlResult* result) {
  if (result) result->clear();
  if (!ready()) return false;
  MYSQL* m = h(m_handle);
  if (g_api.real_query(m, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    return failFromHandle();
  }
  MYSQL_RES* r = g_api.store_result(m);
  if (!r) {
    if (g_api.field_count(m) != 0) return failFromHandle();
    m_affected = g_api.affected_rows(m);
    return true;
  }
  if (result) {
    const unsigned n = g_api.num_fields(r);
    result->setFields(fieldsOf(g_api.fetch_fields(r), n));
    while (MYSQL_ROW row = g_api.fetch_row(r)) {
      const unsigned long* len = g_api.fetch_lengths(r);
      // A null cell has no length; it is added with length 0 and the null flag.
      for (unsigned c = 0; c < n; ++c) result->add(row[c], row[c] ? len[c] : 0, row[c] == nullptr);
    }
  }
  g_api.free_result(r);
  return true;
}

// The statement is entered in m_statements so that close() can detach it; the caller owns it, and
// its destructor takes it off the list. On failure null is returned and the error is left on the
// connection.
std::unique_ptr<MySqlStatement> MySqlConnection::prepare(const std::string& sql) {
  if (!ready()) return nullptr;
  MYSQL_STMT* s = g_api.stmt_init(h(m_handle));
  if (!s) {
    failFromHandle();
    return nullptr;
  }
  if (g_api.stmt_prepare(s, sql.data(), static_cast<unsigned long>(sql.size())) != 0) {
    fail(g_api.stmt_errno(s), g_api.stmt_error(s));
    g_api.stmt_close(s);
    return nullptr;
  }
  std::unique_ptr<MySqlStatement> out(new MySqlStatement(this, s));
  m_statements.push_back(out.get());
  return out;
}

// Both skip ready() and look only at the handle, so they still answer after the connection was
// marked lost; without a handle they give an empty text or 0.
std::string MySqlConnection::serverVersion() const {
  if (!m_handle) return {};
  const char* v = g_api.server_info(h(m_handle));
  return v ? v : "";
}

unsigned long MySqlConnection::serverVersionNumber() const {
  return m_handle ? g_api.server_version(h(m_handle)) : 0;
}

// --- MySqlStatement

MySqlStatement::~MySqlStatement() {
  // Leaves the list of a connection it is still attached to before closing its handle; a statement
  // already detached by close() has no connection and skips this.
  if (m_conn) {
    auto& list = m_conn->m_statements;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
  detach();
}

// A second call finds no handle and closes nothing.
void MySqlStatement::detach() {
  if (m_handle) g_api.stmt_close(st(m_handle));
  m_handle = nullptr;
  m_conn = nullptr;
}

// The statement's error goes onto the owning connection, where error(), errorCode() and the lost
// flag report it.
bool MySqlStatement::fail() {
  return m_conn->fail(g_api.stmt_errno(st(m_handle)), g_api.stmt_error(st(m_handle)));
}

// Every parameter is sent as a string for the server to convert, and the count must equal the
// statement's placeholders. The binds point into the views, which must stay valid until
// stmt_execute returns.
bool MySqlStatement::execute(const std::vector<std::string_view>& params, MySqlResult* result) {
  if (result) result->clear();
  m_affected = 0;
  if (!m_conn || !m_handle) return false;
  if (!m_conn->ready()) return false;
  MYSQL_STMT* s = st(m_handle);
  if (g_api.stmt_param_count(s) != params.size()) {
    return m_conn->fail(CR_PARAMS_NOT_BOUND, "Wrong number of statement parameters");
  }
  std::vector<MYSQL_BIND> binds(params.size());
  std::vector<unsigned long> lengths(params.size());
  for (std::size_t i = 0; i < params.size(); ++i) {
    std::memset(&binds[i], 0, sizeof(MYSQL_BIND));
    lengths[i] = static_cast<unsigned long>(params[i].size());
    binds[i].buffer_type = MYSQL_TYPE_STRING;
    // An empty view may hold no pointer at all; the library wants one.
    static char none = 0;
    binds[i].buffer = params[i].empty() ? &none : const_cast<char*>(params[i].data());
    binds[i].buffer_length = lengths[i];
    binds[i].length = &lengths[i];
  }
  // With no parameters nothing is bound.
  if (!params.empty() && g_api.stmt_bind_param(s, binds.data())) return fail();
  if (g_api.stmt_execute(s) != 0) return fail();
  // The count is copied to the connection too, so it follows the last statement run by either
  // path.
  m_affected = g_api.stmt_affected_rows(s);
  m_conn->m_affected = m_affected;

  MYSQL_RES* meta = g_api.stmt_result_metadata(s);
  if (!meta) return true;  // no result set
  // Frees the metadata and the stored rows on every return below, failures included.
  struct Release {
    MYSQL_RES* meta;
    MYSQL_STMT* s;
    ~Release() {
      g_api.free_result(meta);
      g_api.stmt_free_result(s);
    }
  } release{meta, s};

  // Store the whole result with each column's longest value known, so one
  // buffer per column takes every row.
  const my_bool updateMax = 1;
  g_api.stmt_attr_set(s, STMT_ATTR_UPDATE_MAX_LENGTH, &updateMax);
  if (g_api.stmt_store_result(s) != 0) return fail();
  const unsigned n = g_api.num_fields(meta);
  MYSQL_FIELD* f = g_api.fetch_fields(meta);
  std::vector<MySqlField> fields = fieldsOf(f, n);
  std::vector<MYSQL_BIND> out(n);
  std::vector<std::string> buffers(n);
  std::vector<unsigned long> outLen(n);
  std::vector<my_bool> nulls(n);
  // Each column gets one buffer for all rows: a max_length of 10 gives 65 bytes, one of 200 gives
  // 201.
  for (unsigned c = 0; c < n; ++c) {
    // Numbers and dates are converted to text by the client; leave room for
    // the longest such text whatever max_length says.
    buffers[c].resize(std::max<unsigned long>(f[c].max_length, 64) + 1);
    std::memset(&out[c], 0, sizeof(MYSQL_BIND));
    out[c].buffer_type = MYSQL_TYPE_STRING;
    out[c].buffer = buffers[c].data();
    out[c].buffer_length = static_cast<unsigned long>(buffers[c].size());
    out[c].length = &outLen[c];
    out[c].is_null = &nulls[c];
  }
  // With no columns nothing is bound.
  if (n && g_api.stmt_bind_result(s, out.data())) return fail();
  if (result) result->setFields(std::move(fields));
  for (;;) {
    const int rc = g_api.stmt_fetch(s);
    // MYSQL_NO_DATA ends the rows and 1 is an error; any other code keeps the row.
    if (rc == MYSQL_NO_DATA) break;
    if (rc == 1) return fail();
    // MYSQL_DATA_TRUNCATED cannot happen with buffers of max_length; take
    // what fits should a library report it anyway.
    if (!result) continue;
    for (unsigned c = 0; c < n; ++c) {
      // The length is capped at the buffer size, so a reported length beyond it yields only the
      // bytes that fit.
      const std::size_t len = std::min<std::size_t>(outLen[c], buffers[c].size());
      result->add(buffers[c].data(), len, nulls[c] != 0);
    }
  }
  return true;
}

}  // namespace kovrin
