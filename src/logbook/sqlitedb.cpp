/*
 * Wraps the SQLite C interface in two owning classes. Db opens an existing file and holds the
 * connection; Stmt prepares one statement on that connection and steps through its rows. A Stmt
 * that failed to prepare keeps a null handle. Its bind, step, reset, columnCount and columnName
 * then return false, SQLITE_MISUSE, zero or empty text without calling SQLite.
 */
#include "logbook/sqlitedb.h"

#include <sqlite3.h>

#include <QFile>

namespace kovrin::sqlite {

std::unique_ptr<Db> Db::open(const QString& path, Mode mode, std::string* error) {
  // SQLITE_OPEN_CREATE is deliberately absent. A library built to read URI
  // names anyway would take "file:..." as options and another file, so such
  // a name is made plainly relative: a path never carries options.
  const int flags = (mode == Mode::ReadOnly ? SQLITE_OPEN_READONLY : SQLITE_OPEN_READWRITE);
  sqlite3* db = nullptr;
  QByteArray native = path.toUtf8();
  if (native.startsWith("file:")) native.prepend("./");
  const int rc = sqlite3_open_v2(native.constData(), &db, flags, nullptr);
  if (rc != SQLITE_OK) {
    // sqlite3_open_v2 can hand back a handle even when it fails, and that handle's message is the
    // specific one. Without a handle, only the generic text for the code remains.
    if (error) *error = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    // The failed handle must still be closed; sqlite3_close accepts a null handle when none was
    // made.
    sqlite3_close(db);
    return nullptr;
  }
  // With extended codes on, callers see results such as 517 instead of the bare primary 5. Callers
  // that want the primary code mask the low byte.
  sqlite3_extended_result_codes(db, 1);
  return std::unique_ptr<Db>(new Db(db));
}

// The _v2 close defers the real close while this connection still has unfinalized statements,
// instead of failing with SQLITE_BUSY.
Db::~Db() { sqlite3_close_v2(m_db); }

std::string Db::lastError() const { return sqlite3_errmsg(m_db); }

bool Db::exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

void Db::setBusyTimeout(int ms) { sqlite3_busy_timeout(m_db, ms); }

Stmt::Stmt(Db& db, const std::string& sqlUtf8) {
  if (sqlite3_prepare_v2(db.handle(), sqlUtf8.c_str(), int(sqlUtf8.size()), &m_stmt, nullptr) !=
      SQLITE_OK) {
    sqlite3_finalize(m_stmt);
    // Leaves m_stmt null, which ok() reports and the other members check.
    m_stmt = nullptr;
  }
}

Stmt::~Stmt() { sqlite3_finalize(m_stmt); }

bool Stmt::bind(int index, const std::string& utf8) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so utf8 may go away right after the call.
  return m_stmt && sqlite3_bind_text(m_stmt, index, utf8.data(), int(utf8.size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
}

int Stmt::step() { return m_stmt ? sqlite3_step(m_stmt) : SQLITE_MISUSE; }

bool Stmt::reset() { return m_stmt && sqlite3_reset(m_stmt) == SQLITE_OK; }

int Stmt::columnCount() const { return m_stmt ? sqlite3_column_count(m_stmt) : 0; }

std::string Stmt::text(int col) const {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
  if (!p) return {};
  // The length comes from column_bytes, taken after column_text so it counts the UTF-8 form; zero
  // bytes inside the text are kept.
  return std::string(p, size_t(sqlite3_column_bytes(m_stmt, col)));
}

bool Stmt::isNull(int col) const { return sqlite3_column_type(m_stmt, col) == SQLITE_NULL; }

std::string Stmt::columnName(int col) const {
  const char* p = m_stmt ? sqlite3_column_name(m_stmt, col) : nullptr;
  return p ? p : "";
}

std::string libraryVersion() { return sqlite3_libversion(); }

}  // namespace kovrin::sqlite
