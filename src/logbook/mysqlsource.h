#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "logbook/mysqllogbook.h"
#include "logbook/source.h"

namespace kovrin {

// A Log4OM logbook on a MySQL or MariaDB server, over the connection that
// passed its check. The connection lives in a slot the caller owns (the
// program's OSERVER); the source gives it up there when the selection fails
// or finds nothing, and when the server went away during the run, so that
// the logbook must be connected again.
class MySqlSource : public LogbookSource {
 public:
  // version is the Log4OM version the check found (1 or 2); table the
  // logbook table it found.
  MySqlSource(std::shared_ptr<MySqlConnection>& connection, QString database, int version,
              std::string table = kMySqlLogTable);
  ~MySqlSource() override;

  InputCheck check() override;
  // A database on a server is not a file of ours: nothing is copied.
  bool backup(const QString& backupDir) override;
  SourceRead readSelection(const SelectionInputs& in, QsoList& rows) override;
  // One UPDATE per QSO in the session's autocommit, no transaction of its own.
  void writeBack(std::string_view value, std::string_view qsoId, RouteChange kind,
                 WriteBackCounters& c) override;
  void close(RunEnd end) override;
  QString resultLabel() const override;
  QString errorPrefix() const override;
  // The previous output's copies are the run's only backups.
  const char* backupFailureKey() const override { return "erroutbackup"; }
  bool needsOutputBackups() const override { return true; }
  bool meterCountsHeaderRow() const override { return false; }
  std::chrono::nanoseconds writeTime() const override { return m_writeTime; }

  // Called with (i, n) before row i of n is copied, counted from 1.
  void setRowProgress(std::function<void(std::size_t, std::size_t)> progress) {
    m_progress = std::move(progress);
  }
  // What the last readSelection met, with the server's text of a failure.
  const MySqlReadResult& lastRead() const { return m_read; }
  bool readDone() const { return m_readDone; }
  // Whether this source gave the connection up.
  bool gaveUp() const { return m_gaveUp; }

 private:
  void giveUp();

  std::shared_ptr<MySqlConnection>& m_slot;
  std::shared_ptr<MySqlConnection> m_conn;  // held for the run, whatever the slot does
  QString m_database;
  int m_version;
  std::string m_table;
  std::function<void(std::size_t, std::size_t)> m_progress;
  std::unique_ptr<MySqlWriteBack> m_writeBack;
  MySqlReadResult m_read;
  bool m_readDone = false;
  bool m_gaveUp = false;
  std::chrono::nanoseconds m_writeTime{0};
};

}  // namespace kovrin
