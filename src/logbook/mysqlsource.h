#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <string>

#include "logbook/mysqllogbook.h"
#include "logbook/source.h"

namespace kovrin {

// A Log4OM logbook on a MySQL or MariaDB server, over the connection that
// passed its check. The source gives the connection up (closes it) when the
// selection fails or finds nothing, and when the server went away during
// the run, and says so (gaveUp): the logbook must then be connected again.
class MySqlSource : public LogbookSource {
 public:
  // version is the Log4OM version the check found (1 or 2); table the
  // logbook table it found.
  MySqlSource(std::shared_ptr<MySqlConnection> connection, QString database, int version,
              std::string table = kMySqlLogTable);
  ~MySqlSource() override;

  InputCheck check() override;
  // A database on a server is not a file of ours: nothing is copied.
  bool backup(const QString& backupDir) override;
  // The meter follows the rows as they are copied.
  SourceRead readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) override;
  // One UPDATE per QSO in the session's autocommit, no transaction of its own.
  void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                 WriteBackCounters& c) override;
  void close(RunEnd end) override;
  void setReadProgress(std::function<void(double, double)> progress) override {
    m_progress = std::move(progress);
  }
  QString resultLabel() const override;
  QString errorPrefix() const override;
  // The previous output's copies are the run's only backups.
  const char* backupFailureKey() const override { return "erroutbackup"; }
  bool needsOutputBackups() const override { return true; }
  bool meterCountsHeaderRow() const override { return false; }
  bool showsStageMarks() const override { return false; }
  // A failed selection statement shows the server's text in the MySQL box.
  std::optional<SourceBox> unreadableBox(const std::string& error) const override;
  bool gaveUp() const override { return m_gaveUp; }
  std::chrono::nanoseconds writeTime() const override { return m_writeTime; }

 private:
  void giveUp();

  std::shared_ptr<MySqlConnection> m_conn;  // held for the run
  QString m_database;
  int m_version;
  std::string m_table;
  std::function<void(double, double)> m_progress;
  std::unique_ptr<MySqlWriteBack> m_writeBack;
  bool m_gaveUp = false;
  std::chrono::nanoseconds m_writeTime{0};
};

}  // namespace kovrin
