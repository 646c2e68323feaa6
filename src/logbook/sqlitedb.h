#pragma once

#include <QString>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace kovrin::sqlite {

// An open SQLite database file. Opening never creates a file: a logbook that
// is not there is an error, not a new empty database.
class Db {
 public:
  enum class Mode { ReadOnly, ReadWrite };
  // nullptr on failure, with the reason in *error.
  static std::unique_ptr<Db> open(const QString& path, Mode mode, std::string* error = nullptr);
  ~Db();
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;

  sqlite3* handle() const { return m_db; }
  std::string lastError() const;
  // Runs statements without results (BEGIN, COMMIT, ROLLBACK); false on failure.
  bool exec(const char* sql);
  // Milliseconds a statement waits for a lock another program holds.
  void setBusyTimeout(int ms);

 private:
  explicit Db(sqlite3* db) : m_db(db) {}
  sqlite3* m_db;
};

// A prepared statement with bound text parameters (UTF-8).
class Stmt {
 public:
  Stmt(Db& db, const std::string& sqlUtf8);
  ~Stmt();
  Stmt(const Stmt&) = delete;
  Stmt& operator=(const Stmt&) = delete;

  bool ok() const { return m_stmt != nullptr; }
  // 1-based index, as SQLite counts.
  bool bind(int index, const std::string& utf8);
  // SQLITE_ROW, SQLITE_DONE or an error code.
  int step();
  bool reset();
  int columnCount() const;
  // The column as text (UTF-8 bytes); NULL gives the empty text.
  std::string text(int col) const;
  bool isNull(int col) const;
  std::string columnName(int col) const;

 private:
  sqlite3_stmt* m_stmt = nullptr;
};

// The SQLite library's version text, e.g. "3.40.1".
std::string libraryVersion();

}  // namespace kovrin::sqlite
