#pragma once

#include <QString>
#include <memory>

#include "logbook/source.h"

namespace kovrin {

namespace sqlite {
class Db;
}
class SqliteWriteBack;

// A Log4OM logbook in an SQLite file: the selection read whole, each
// write-back in a transaction of its own.
class SqliteSource : public LogbookSource {
 public:
  // version is the Log4OM version the check found (1 or 2).
  SqliteSource(const QString& path, int version);
  ~SqliteSource() override;

  InputCheck check() override;
  bool backup(const QString& backupDir) override;
  SourceRead readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) override;
  void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                 WriteBackCounters& c) override;
  void close(RunEnd end) override;
  QString filePath() const override;
  void setWaitHook(std::function<void()> hook) override;
  QString resultLabel() const override;
  QString errorPrefix() const override;
  std::chrono::nanoseconds writeTime() const override;
  std::chrono::nanoseconds commitTime() const override;

 private:
  QString m_path;
  int m_version;
  std::unique_ptr<sqlite::Db> m_db;
  std::unique_ptr<SqliteWriteBack> m_writeBack;
  std::chrono::nanoseconds m_writeTime{0};
  std::chrono::nanoseconds m_commitTime{0};
  std::chrono::nanoseconds m_waited{0};  // spent waiting for locks in this run
  std::function<void()> m_waitHook;
  std::string m_stopCode;  // the damage code that stopped the write-backs

  static int onBusy(void* self, int count);
  int waitForLock();
};

// How long one run waits, in total over all its statements, for a lock that
// another program holds on the logbook (milliseconds); tests shorten it.
void setRunBusyTimeout(int ms);

}  // namespace kovrin
