/*
 * Writes one value back per call into the Log table: BEGIN IMMEDIATE, an UPDATE of qslvia by
 * qsoid, then COMMIT. Each of the three is prepared once in the constructor and reset after every
 * step. A failure between BEGIN and COMMIT is rolled back. If a preparation failed, its error is
 * kept and returned by each step whose statement is missing.
 */
#include "logbook/writeback.h"

#include <sqlite3.h>

#include "logbook/sqlitedb.h"

namespace kovrin {

namespace {
sqlite3_stmt* prepare(sqlite3* db, const char* sql, int& error) {
  sqlite3_stmt* st = nullptr;
  const int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(st);
    // Only the first error is kept; a later failure of another statement does not overwrite it.
    if (!error) error = rc;
    return nullptr;
  }
  return st;
}

// The identifier with the type it has in the logbook: a text "7" and an
// integer 7 are different keys to a column without affinity.
void bindKey(sqlite3_stmt* st, int i, const QsoKey& key) {
  switch (key.type) {
    case QsoKey::Type::Integer:
      sqlite3_bind_int64(st, i, key.integer);
      break;
    case QsoKey::Type::Real:
      sqlite3_bind_double(st, i, key.real);
      break;
    case QsoKey::Type::Text:
      sqlite3_bind_text(st, i, key.bytes.data(), int(key.bytes.size()), SQLITE_TRANSIENT);
      break;
    case QsoKey::Type::Blob:
      sqlite3_bind_blob(st, i, key.bytes.data(), int(key.bytes.size()), SQLITE_TRANSIENT);
      break;
    case QsoKey::Type::Null:
      sqlite3_bind_null(st, i);
      break;
  }
}
}  // namespace

SqliteWriteBack::SqliteWriteBack(sqlite::Db& db) : m_db(db) {
  // IMMEDIATE takes the write lock at BEGIN, so a lock held by another program is met here, before
  // any change is made.
  m_begin = prepare(db.handle(), "BEGIN IMMEDIATE", m_prepareError);
  m_update = prepare(db.handle(), "UPDATE Log SET qslvia=? WHERE qsoid=?", m_prepareError);
  m_commit = prepare(db.handle(), "COMMIT", m_prepareError);
}

SqliteWriteBack::~SqliteWriteBack() {
  sqlite3_finalize(m_begin);
  sqlite3_finalize(m_update);
  sqlite3_finalize(m_commit);
}

int SqliteWriteBack::step(sqlite3_stmt* st) {
  // A statement that failed to prepare gives the recorded preparation error; SQLITE_MISUSE only
  // when none was recorded.
  if (!st) return m_prepareError ? m_prepareError : SQLITE_MISUSE;
  const int rc = sqlite3_step(st);
  // The reset readies the statement for the next write; the result code was taken before it.
  sqlite3_reset(st);
  // BEGIN, UPDATE and COMMIT return no rows, so DONE and ROW both count as success.
  return rc == SQLITE_DONE || rc == SQLITE_ROW ? SQLITE_OK : rc;
}

int SqliteWriteBack::write(std::string_view value, const QsoKey& key, RouteChange kind,
                           WriteBackCounters& c) {
  const auto start = std::chrono::steady_clock::now();
  sqlite3* db = m_db.handle();
  long long changed = 0;
  int rc = step(m_begin);
  if (rc == SQLITE_OK) {
    if (!m_update) {
      rc = m_prepareError;
    } else {
      sqlite3_bind_text(m_update, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
      bindKey(m_update, 2, key);
      rc = step(m_update);
      // Zero means no row had this qsoid. The write still counts as OK, and the zero goes on to
      // countWriteBack.
      changed = sqlite3_changes(db);
      // Drops the bound copies, so the next write starts from NULL parameters.
      sqlite3_clear_bindings(m_update);
    }
    if (rc == SQLITE_OK) {
      const auto t0 = std::chrono::steady_clock::now();
      rc = step(m_commit);
      m_commitTime += std::chrono::steady_clock::now() - t0;
    }
    // Whatever failed after BEGIN, end the transaction here: a transaction
    // left open would make every later write-back of the run fail at BEGIN.
    if (rc != SQLITE_OK && !sqlite3_get_autocommit(db)) {
      sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    }
  }
  // The low byte is the primary code; for example, SQLITE_BUSY_SNAPSHOT (517) gives 5,
  // SQLITE_BUSY.
  const int primary = rc & 0xFF;
  countWriteBack(c, kind, rc == SQLITE_OK, changed, std::to_string(primary));
  m_writeTime += std::chrono::steady_clock::now() - start;
  return primary;
}

}  // namespace kovrin
