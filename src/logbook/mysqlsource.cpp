#include "logbook/mysqlsource.h"

#include <chrono>

namespace kovrin {

MySqlSource::MySqlSource(std::shared_ptr<MySqlConnection>& connection, QString database,
                         int version, std::string table)
    : m_slot(connection),
      m_conn(connection),
      m_database(std::move(database)),
      m_version(version == 1 ? 1 : 2),
      m_table(std::move(table)) {}

MySqlSource::~MySqlSource() {
  m_writeBack.reset();
}

InputCheck MySqlSource::check() {
  InputCheck c;
  if (m_conn && m_conn->isOpen() && !m_conn->isLost()) {
    c.ok = true;
    c.version = m_version;
  } else {
    c.failureKey = "errsqlconn";
  }
  return c;
}

// A database on a server has no file of its own to copy.
bool MySqlSource::backup(const QString&) {
  return true;
}

SourceRead MySqlSource::readSelection(const SelectionInputs& in, QsoList& rows) {
  SelectionInputs mine = in;
  mine.version = m_version;
  SourceRead out;
  if (!m_conn) {
    m_read.status = MySqlReadResult::QueryFailed;
    m_read.error = "No connection to server";
  } else {
    m_read = readMySqlSelection(*m_conn, buildMySqlSelection(mine, m_table), rows, m_progress);
  }
  m_readDone = true;
  switch (m_read.status) {
    case MySqlReadResult::Ok:
      out.status = SourceRead::Status::Ok;
      break;
    case MySqlReadResult::NoRows:
      out.status = SourceRead::Status::NoRows;
      break;
    case MySqlReadResult::QueryFailed:
      out.status = SourceRead::Status::Unreadable;
      out.error = m_read.error;
      break;
  }
  return out;
}

void MySqlSource::writeBack(std::string_view value, std::string_view qsoId, RouteChange kind,
                            WriteBackCounters& c) {
  const auto start = std::chrono::steady_clock::now();
  if (!m_writeBack && m_conn) m_writeBack = std::make_unique<MySqlWriteBack>(*m_conn, m_table);
  if (m_writeBack) {
    m_writeBack->write(value, qsoId, kind, c);
  } else {
    countWriteBack(c, kind, false, 0, "No connection to server");
  }
  m_writeTime += std::chrono::steady_clock::now() - start;
}

void MySqlSource::giveUp() {
  m_writeBack.reset();
  if (m_conn) m_conn->close();
  // Only the connection this run started with: a newer one in the slot stays.
  if (m_slot == m_conn) m_slot.reset();
  m_conn.reset();
  m_gaveUp = true;
}

void MySqlSource::close(RunEnd end) {
  m_writeBack.reset();
  // A failed or empty selection gives the connection up; so does a server
  // that went away meanwhile. Otherwise it stays open for the next run.
  if (end == RunEnd::NoSelection || (m_conn && m_conn->isLost())) giveUp();
}

QString MySqlSource::resultLabel() const {
  return QStringLiteral("MySQL-DB: ") + m_database +
         (m_version == 1 ? QStringLiteral(" (v1): ") : QStringLiteral(" (v2): "));
}

QString MySqlSource::errorPrefix() const {
  return QStringLiteral("SQLite/MySQL-Error: ");
}

}  // namespace kovrin
