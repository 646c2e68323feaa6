#include "logbook/sqlitesource.h"

#include <sqlite3.h>

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <thread>

#include "logbook/backup.h"
#include "logbook/logbookcheck.h"
#include "logbook/sqlitedb.h"
#include "logbook/writeback.h"

namespace kovrin {

namespace {

int g_busyBudgetMs = 3000;

// A logbook in WAL mode keeps committed transactions in its -wal file until
// a checkpoint: header bytes 18 and 19 (read and write version) are 2.
bool isWalLogbook(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray h = f.read(20);
  return h.size() == 20 && h.startsWith("SQLite format 3") && h[18] == 2;
}

// Copies a logbook through SQLite's online backup, so the copy holds every
// committed transaction, also those still in the -wal file.
bool onlineBackup(const QString& from, const QString& to) {
  std::unique_ptr<sqlite::Db> src = sqlite::Db::open(from, sqlite::Db::Mode::ReadOnly);
  if (!src) return false;
  src->setBusyTimeout(2000);
  sqlite3* dest = nullptr;
  bool ok = sqlite3_open_v2(to.toUtf8().constData(), &dest,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_EXCLUSIVE,
                            nullptr) == SQLITE_OK;
  if (ok) {
    sqlite3_backup* b = sqlite3_backup_init(dest, "main", src->handle(), "main");
    ok = b && sqlite3_backup_step(b, -1) == SQLITE_DONE;
    ok = sqlite3_backup_finish(b) == SQLITE_OK && ok;
  }
  ok = sqlite3_close(dest) == SQLITE_OK && ok;
  return ok;
}

}  // namespace

void setRunBusyTimeout(int ms) {
  g_busyBudgetMs = ms;
}

SqliteSource::SqliteSource(const QString& path, int version)
    : m_path(path), m_version(version == 1 ? 1 : 2) {}

SqliteSource::~SqliteSource() {
  close(RunEnd::Stopped);
}

InputCheck SqliteSource::check() {
  InputCheck c;
  switch (checkLogbookFile(m_path)) {
    case LogbookKind::Version2:
      c.ok = true;
      c.version = 2;
      break;
    case LogbookKind::Version1:
      c.ok = true;
      c.version = 1;
      break;
    case LogbookKind::CannotOpen:
    case LogbookKind::NotLogbook:
      c.failureKey = "errsqlchk";
      break;
  }
  return c;
}

bool SqliteSource::backup(const QString& backupDir) {
  // A logbook that is not there has nothing to lose; reading it says why.
  if (!QFileInfo(m_path).isFile()) return true;
  // The copy's entry in the folder must reach the disk too.
  if (!isWalLogbook(m_path))
    return !backupFile(backupDir, m_path, 7, QStringLiteral(".SQLite")).isEmpty() &&
           syncFolder(backupDir);
  const QString target =
      backupName(backupDir, m_path, 7, QStringLiteral(".SQLite"), QDateTime::currentDateTime());
  if (QFileInfo::exists(target)) return false;
  if (!onlineBackup(m_path, target)) {
    for (const char* suffix : {"", "-journal", "-wal", "-shm"})
      QFile::remove(target + QLatin1String(suffix));
    return false;
  }
  copyModificationTime(m_path, target);
  return syncFile(target) && syncFolder(backupDir);
}

QString SqliteSource::filePath() const {
  return m_path;
}

void SqliteSource::setWaitHook(std::function<void()> hook) {
  m_waitHook = std::move(hook);
}

int SqliteSource::onBusy(void* self, int) {
  return static_cast<SqliteSource*>(self)->waitForLock();
}

// One short wait of the run's budget; 0 once the budget is spent, so every
// later statement that meets the lock fails at once.
int SqliteSource::waitForLock() {
  const auto budget = std::chrono::milliseconds(g_busyBudgetMs);
  if (m_waited >= budget) return 0;
  const auto start = std::chrono::steady_clock::now();
  const auto slice =
      std::min<std::chrono::nanoseconds>(std::chrono::milliseconds(20), budget - m_waited);
  if (m_waitHook) m_waitHook();
  std::this_thread::sleep_until(start + slice);
  m_waited += std::chrono::steady_clock::now() - start;
  return 1;
}

SourceRead SqliteSource::readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) {
  SelectionInputs mine = in;
  mine.version = m_version;
  mine.mysql = false;
  const Selection sel = buildSelection(mine);
  SourceRead out;
  std::string openError;
  m_db = sqlite::Db::open(m_path, sqlite::Db::Mode::ReadWrite, &openError);
  if (!m_db) {
    out.status = SourceRead::Status::Unreadable;
    out.error = openError;
    return out;
  }
  m_waited = {};
  m_stopCode.clear();
  sqlite3_busy_handler(m_db->handle(), &SqliteSource::onBusy, this);
  const SqliteReadResult read = kovrin::readSelection(*m_db, sel, rows, &held);
  switch (read.status) {
    case SqliteReadResult::Ok:
      out.status = SourceRead::Status::Ok;
      // Each write-back touches a few pages; the cache the read filled
      // would only stay beside the selection for the rest of the run.
      m_db->exec("PRAGMA cache_size=-256");
      sqlite3_db_release_memory(m_db->handle());
      break;
    case SqliteReadResult::NoRows:
      out.status = SourceRead::Status::NoRows;
      break;
    case SqliteReadResult::Unreadable:
      out.status = SourceRead::Status::Unreadable;
      out.error = read.error;
      break;
  }
  return out;
}

void SqliteSource::writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                             WriteBackCounters& c) {
  // A logbook that said it is damaged gets no further writes in this run.
  if (!m_stopCode.empty()) {
    countWriteBack(c, kind, false, 0, m_stopCode);
    return;
  }
  if (!m_writeBack && m_db) m_writeBack = std::make_unique<SqliteWriteBack>(*m_db);
  if (!m_writeBack) return;
  const int rc = m_writeBack->write(value, key, kind, c);
  if (rc == SQLITE_OK) recordDiskEvent(DiskEvent::Committed, m_path);
  if (rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB) m_stopCode = std::to_string(rc);
}

void SqliteSource::close(RunEnd) {
  // Its statements first: a connection with statements left only closes
  // when they go, and the logbook must be free from here on.
  if (m_writeBack) {
    m_writeTime += m_writeBack->writeTime();
    m_commitTime += m_writeBack->commitTime();
  }
  m_writeBack.reset();
  m_db.reset();
}

QString SqliteSource::resultLabel() const {
  return m_path + (m_version == 1 ? QStringLiteral(" (v1): ") : QStringLiteral(" (v2): "));
}

QString SqliteSource::errorPrefix() const {
  return QStringLiteral("SQLite-Error: ");
}

std::chrono::nanoseconds SqliteSource::writeTime() const {
  return m_writeTime + (m_writeBack ? m_writeBack->writeTime() : std::chrono::nanoseconds{0});
}

std::chrono::nanoseconds SqliteSource::commitTime() const {
  return m_commitTime + (m_writeBack ? m_writeBack->commitTime() : std::chrono::nanoseconds{0});
}

}  // namespace kovrin
