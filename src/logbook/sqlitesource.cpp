#include "logbook/sqlitesource.h"

#include "logbook/backup.h"
#include "logbook/logbookcheck.h"
#include "logbook/sqlitedb.h"
#include "logbook/writeback.h"

namespace kovrin {

namespace {
int g_busyTimeoutMs = 5000;
}

void setRunBusyTimeout(int ms) {
  g_busyTimeoutMs = ms;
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

void SqliteSource::backup(const QString& backupDir) {
  backupFile(backupDir, m_path, 7, QStringLiteral(".SQLite"));
}

SourceRead SqliteSource::readSelection(const SelectionInputs& in, QsoList& rows) {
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
  m_db->setBusyTimeout(g_busyTimeoutMs);
  const SqliteReadResult read = kovrin::readSelection(*m_db, sel, rows);
  switch (read.status) {
    case SqliteReadResult::Ok:
      out.status = SourceRead::Status::Ok;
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

void SqliteSource::writeBack(std::string_view value, std::string_view qsoId, RouteChange kind,
                             WriteBackCounters& c) {
  if (!m_writeBack && m_db) m_writeBack = std::make_unique<SqliteWriteBack>(*m_db);
  if (m_writeBack) m_writeBack->write(value, qsoId, kind, c);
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
