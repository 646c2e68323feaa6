#include "logbook/mysqlsource.h"

#include <chrono>

#include "i18n/lang.h"

namespace kovrin {

MySqlSource::MySqlSource(std::shared_ptr<MySqlConnection> connection, QString database, int version,
                         std::string table)
    : m_conn(std::move(connection)),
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

SourceRead MySqlSource::readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) {
  SelectionInputs mine = in;
  mine.version = m_version;
  SourceRead out;
  MySqlReadResult read;
  if (!m_conn) {
    read.status = MySqlReadResult::QueryFailed;
    read.error = "No connection to server";
  } else {
    // One mark per change of the shown value or colour.
    int shown = -1;
    auto rowCopied = [this, &shown](std::size_t i, std::size_t n) {
      const int p = int(double(i) / double(n) * 255);
      if (p == shown || !m_progress) return;
      shown = p;
      m_progress(double(i), double(n));
    };
    read = readMySqlSelection(*m_conn, buildMySqlSelection(mine, m_table), rows, rowCopied, &held);
  }
  switch (read.status) {
    case MySqlReadResult::Ok:
      out.status = SourceRead::Status::Ok;
      break;
    case MySqlReadResult::NoRows:
      out.status = SourceRead::Status::NoRows;
      break;
    case MySqlReadResult::QueryFailed:
      out.status = SourceRead::Status::Unreadable;
      out.error = read.error;
      break;
  }
  return out;
}

void MySqlSource::writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                            WriteBackCounters& c) {
  const auto start = std::chrono::steady_clock::now();
  if (!m_writeBack && m_conn) m_writeBack = std::make_unique<MySqlWriteBack>(*m_conn, m_table);
  if (m_writeBack) {
    m_writeBack->write(value, key, kind, c);
  } else {
    countWriteBack(c, kind, false, 0, "No connection to server");
  }
  m_writeTime += std::chrono::steady_clock::now() - start;
}

void MySqlSource::giveUp() {
  m_writeBack.reset();
  // Closed for whoever else holds it: it is no longer a checked connection.
  if (m_conn) m_conn->close();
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

std::optional<SourceBox> MySqlSource::unreadableBox(const std::string& error) const {
  return SourceBox{T("errsqlqry") + QString::fromUtf8(mySqlErrorAddition(error).c_str()),
                   QString::fromLatin1(kMySqlErrorTitle)};
}

QString MySqlSource::errorPrefix() const {
  return QStringLiteral("SQLite/MySQL-Error: ");
}

}  // namespace kovrin
