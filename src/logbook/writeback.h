#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "logbook/routes.h"
#include "logbook/selection.h"

struct sqlite3_stmt;

namespace kovrin {

namespace sqlite {
class Db;
}

// Writes settled routes back into an SQLite logbook: one UPDATE of qslvia per
// QSO, each in a transaction of its own. A write-back that fails is rolled
// back, so it cannot hold a transaction open for the QSOs after it.
class SqliteWriteBack {
 public:
  explicit SqliteWriteBack(sqlite::Db& db);
  ~SqliteWriteBack();
  SqliteWriteBack(const SqliteWriteBack&) = delete;
  SqliteWriteBack& operator=(const SqliteWriteBack&) = delete;

  // value is UTF-8, the logbook's own text; key the identifier as the
  // logbook holds it. Returns the SQLite result code of the first failing
  // step (0 on success) and counts the outcome.
  int write(std::string_view value, const QsoKey& key, RouteChange kind, WriteBackCounters& c);

  // Time spent in whole write-backs and in their COMMITs, for the benchmark.
  std::chrono::nanoseconds writeTime() const { return m_writeTime; }
  std::chrono::nanoseconds commitTime() const { return m_commitTime; }

 private:
  int step(sqlite3_stmt* st);
  sqlite::Db& m_db;
  sqlite3_stmt* m_begin = nullptr;
  sqlite3_stmt* m_update = nullptr;
  sqlite3_stmt* m_commit = nullptr;
  int m_prepareError = 0;
  std::chrono::nanoseconds m_writeTime{0};
  std::chrono::nanoseconds m_commitTime{0};
};

}  // namespace kovrin
