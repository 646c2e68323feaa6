#include "logbook/run.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <condition_variable>
#include <deque>
#include <exception>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "common/appstate.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "logbook/backup.h"
#include "logbook/codepage.h"
#include "logbook/output.h"
#include "logbook/routes.h"
#include "logbook/samefile.h"
#include "logbook/source.h"

namespace kovrin {

namespace {

RunTimes g_times;

const QString kCrLf = QStringLiteral("\r\n");

QString joinPath(const QString& dir, const QString& name) {
  return dir + QDir::separator() + name;
}

// What the loop hands, in its order, to the thread that holds the logbook:
// a new mark of the meter, or one write-back.
struct LoopStep {
  bool writeBack = false;
  double n = 0;
  double t = 0;
  std::string value;
  std::string qsoId;
  RouteChange kind = RouteChange::Unchanged;
};

// Between the thread that works through the selection and the one that
// writes back. Each commit waits for the disk; meanwhile the selection's
// work goes on, at most a bounded number of steps ahead.
class StepQueue {
 public:
  // Waits while the queue is full; drops the step once the reader gave up.
  void push(LoopStep&& step) {
    std::unique_lock lock(m_mutex);
    m_room.wait(lock, [this] { return m_steps.size() < kMaxSteps || m_abandoned; });
    if (m_abandoned) return;
    m_steps.push_back(std::move(step));
    if (m_steps.size() == 1) m_ready.notify_one();
  }
  // No more steps will come.
  void finish() {
    std::lock_guard lock(m_mutex);
    m_finished = true;
    m_ready.notify_one();
  }
  // The reader takes no more steps (it is leaving early).
  void abandon() {
    std::lock_guard lock(m_mutex);
    m_abandoned = true;
    m_room.notify_all();
  }
  // Takes every step queued so far, waiting for one; false when the loop
  // has finished and every step was taken.
  bool take(std::deque<LoopStep>& out) {
    out.clear();
    std::unique_lock lock(m_mutex);
    m_ready.wait(lock, [this] { return !m_steps.empty() || m_finished; });
    if (m_steps.empty()) return false;
    out.swap(m_steps);
    m_room.notify_all();
    return true;
  }

 private:
  static constexpr size_t kMaxSteps = 1024;
  std::mutex m_mutex;
  std::condition_variable m_ready;
  std::condition_variable m_room;
  std::deque<LoopStep> m_steps;
  bool m_finished = false;
  bool m_abandoned = false;
};

// The loop's meter: a mark only when the shown value or colour changes,
// which is what a call per QSO would show.
class LoopMeter {
 public:
  explicit LoopMeter(StepQueue& queue) : m_queue(queue) {}
  void set(double n, double t) {
    const double q = n / t;
    const int p = int(q * 100);
    const int k = int(q * 255);
    if (p == m_p && k == m_k) return;
    m_p = p;
    m_k = k;
    LoopStep step;
    step.n = n;
    step.t = t;
    m_queue.push(std::move(step));
  }

 private:
  StepQueue& m_queue;
  int m_p = -1;
  int m_k = -1;
};

// The sorted copy must reach the output path by a rename, which works only
// within one file system.
bool sameFileSystem(const QString& dirA, const QString& dirB) {
#ifdef Q_OS_WIN
  const QStorageInfo a(dirA);
  const QStorageInfo b(dirB);
  return a.isValid() && b.isValid() && a.rootPath() == b.rootPath();
#else
  // The device number answers this even where the mount table is not the
  // process's own (a chroot, a container).
  struct stat sa, sb;
  return ::stat(QFile::encodeName(dirA).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(dirB).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
#endif
}

// A new file of our own next to the output table, when a temporary file's
// usual name would be one of the run's inputs or lies elsewhere.
QString freshFileBeside(const QString& outFile, const QString& pattern) {
  QTemporaryFile t(QFileInfo(outFile).absolutePath() + QLatin1Char('/') + pattern);
  t.setAutoRemove(false);
  if (!t.open()) return {};
  const QString name = t.fileName();
  t.close();
  return name;
}

// Where the sorted copy is written: "tmp.dbf" in the working folder, or a new
// file next to the output table when that name is one of the inputs or lies
// on another file system than the output table.
QString sortedCopyPath(const QString& appDir, const QString& outFile, const QStringList& inputs) {
  const QString outDir = QFileInfo(outFile).absolutePath();
  const QString usual = joinPath(appDir, QStringLiteral("tmp.dbf"));
  if (sameFileSystem(appDir, outDir) && !sameFileAsAny(usual, inputs)) return usual;
  return freshFileBeside(outFile, QStringLiteral("kovrin_sort_XXXXXX.dbf"));
}

// An order into the index file, or in memory when that file cannot be written.
template <class Key>
bool buildIndex(dbf::Table& t, const QString& indexFile, std::string_view tag, const Key& key) {
  return t.createIndex(fsPath(indexFile), tag, key) || t.createIndex({}, tag, key);
}

// Cleans the routes of the open output table, sorts it by route and callsign
// into a copy and puts the copy in its place. The copy is complete and closed
// before it replaces the table by a rename; when anything fails the table
// stays as it is (cleaned, unsorted) and false comes back. Closes the table
// and deletes the index file in every case.
bool cleanAndSort(dbf::Table& qsl, const QString& outFile, const QString& appDir,
                  const QString& indexFile, const QStringList& inputs) {
  const int routePos = outcol::QslVia + 1;
  const int callPos = outcol::Callsign + 1;
  const std::uint32_t n = qsl.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    qsl.goTo(r);
    const std::string field = qsl.fieldGet(routePos);
    if (trimBoth(field).empty()) continue;
    std::string cleaned = cleanRoute(field);
    cleaned.resize(field.size(), ' ');
    if (cleaned != field) qsl.fieldPut(routePos, cleaned);
  }

  const dbf::KeyFunction key = [routePos, callPos](const dbf::Record& rec) {
    return sortKey(rec.field(routePos), rec.field(callPos));
  };
  bool ok = buildIndex(qsl, indexFile, "qslsort", key);
  const QString copy = ok ? sortedCopyPath(appDir, outFile, inputs) : QString();
  ok = ok && !copy.isEmpty() && qsl.copyTo(fsPath(copy));
  ok = qsl.close() && ok;
  QFile::remove(indexFile);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(fsPath(copy), fsPath(outFile), ec);
    ok = !ec;
  }
  if (!ok && !copy.isEmpty()) QFile::remove(copy);
  return ok;
}

// Writes one output record's fields into the current record of the table.
void putRecord(dbf::Table& qsl, const OutputRecord& rec) {
  for (int i = 0; i < int(kOutputFields.size()); ++i) {
    const std::string_view f = rec.field(i);
    if (kOutputFields[size_t(i)].type == 'N' && f.find('*') != std::string_view::npos) {
      // Too wide for its field: the library stores asterisks for it.
      qsl.putNumber(i + 1, 1e300);
    } else {
      qsl.fieldPut(i + 1, f);
    }
  }
}

}  // namespace

RunTimes lastRunTimes() {
  return g_times;
}

RunOptions runOptionsOf(const AppState& a) {
  RunOptions o;
  o.appDir = a.APPDIR;
  o.managerFile = a.MGRFILE;
  o.outFile = a.DBFOFILE;
  o.csvFile = a.CSVOFILE;
  o.selection = {a.SQLVERS == 1 ? 1 : 2,
                 a.USEMYSQL,
                 a.SFROMDATE.toStdString(),
                 a.STODATE.toStdString(),
                 cp437::fromQString(a.MSQLOPCALL),
                 a.INCLOTW,
                 a.INCEQSL};
  return o;
}

bool runUpdate(LogbookSource& source, const RunOptions& o, RunSink& sink) {
  RunTimes times;
  QElapsedTimer phase;
  phase.start();

  // The logbook changes only when its backup is safely on disk.
  const QString backupDir = joinPath(o.appDir, QStringLiteral("Backup"));
  QDir().mkpath(backupDir);
  if (!source.backup(backupDir) || !syncFolder(backupDir) ||
      (!backupOutputs(backupDir, o.outFile, o.csvFile) && source.needsOutputBackups())) {
    sink.error(T(source.backupFailureKey()));
    return false;
  }

  times.backupSeconds = phase.restart() / 1000.0;
  QElapsedTimer clock;
  clock.start();

  const int version = o.selection.version == 1 ? 1 : 2;
  sink.setResults(QString());
  sink.progressStart();
  // The window keeps painting while the logbook waits for a lock.
  source.setWaitHook([&sink] { sink.waiting(); });

  // The selection, read whole; the logbook stays open for the write-backs.
  QsoList rows(qsocol::count(version));
  const SourceRead read = source.readSelection(o.selection, rows);
  if (read.status != SourceRead::Status::Ok || rows.columns() != qsocol::count(version)) {
    source.close(RunEnd::NoSelection);
    source.setWaitHook({});
    if (read.status == SourceRead::Status::Unreadable) {
      // Deleted, locked or damaged since its check: say what the backend says.
      sink.error(T("errsqlchk") + kCrLf + kCrLf + source.errorPrefix() +
                 QString::fromUtf8(read.error.c_str()));
    } else {
      sink.error(T("errsqlrec"));
    }
    sink.progressEnd();
    return false;
  }
  sink.progress(40, 100);
  times.readSeconds = phase.restart() / 1000.0;

  const size_t n = rows.size();
  const QString label = source.resultLabel();
  sink.setResults(T("tbresval") + kCrLf + label + QString::number(n) + T("tbresexp") + kCrLf);

  // The run's own files never take the place of an input.
  const QStringList inputs{source.filePath(), o.managerFile, o.outFile, o.csvFile};
  QString indexFile = joinPath(o.appDir, QStringLiteral("kovrin.ntx"));
  if (sameFileAsAny(indexFile, inputs))
    indexFile = freshFileBeside(o.outFile, QStringLiteral("kovrin_XXXXXX.ntx"));

  std::unique_ptr<CsvFile> csv;
  auto endEarly = [&](const char* key) {
    source.close(RunEnd::Stopped);
    source.setWaitHook({});
    if (csv) csv->close();
    dbf::area(2).close();
    dbf::area(1).close();
    if (!indexFile.isEmpty()) QFile::remove(indexFile);
    sink.error(T(key));
    sink.progressEnd();
    dbf::select(1);
    return false;
  };

  // The manager table first, indexed once for the whole run: a table that
  // cannot be read now must not cost the previous output.
  dbf::select(2);
  if (!dbf::use(fsPath(o.managerFile), "mgr", dbf::Share::Shared)) return endEarly("errmgrchk");
  dbf::Table& mgr = dbf::area(2);
  const int rufPos = mgr.fieldPos("RUFZEICHEN");
  const int managerPos = mgr.fieldPos("MANAGER");
  if (!rufPos || !managerPos || mgr.headerRecCount() > mgr.recCount() || indexFile.isEmpty() ||
      !buildIndex(mgr, indexFile, "mgr", std::string_view("RUFZEICHEN")))
    return endEarly("errmgrchk");
  mgr.goTop();

  // The output table and the CSV file, written afresh.
  if (!createOutputTable(o.outFile)) return endEarly("erroutchk");
  csv = CsvFile::create(o.csvFile);
  if (!csv) sink.warning(T("erroutcsv"));

  {
    const dbf::Date d = mgr.lastUpdate();
    sink.appendResults(o.managerFile + QStringLiteral(": ") + QString::number(mgr.recCount()) +
                       T("tbreslupd") + formatDate(QDate(d.year, d.month, d.day)) +
                       QStringLiteral(".") + kCrLf);
  }
  sink.progress(80, 100);

  dbf::select(1);
  if (!dbf::use(fsPath(o.outFile), "qsl", dbf::Share::Exclusive)) return endEarly("erroutchk");
  dbf::Table& qsl = dbf::area(1);
  // Written once from start to end and then sorted: a small cache will do.
  qsl.setCacheLimit(1024 * 1024);

  if (csv) csv->buffer() += csvHeader();
  sink.progress(100, 100);
  times.indexSeconds = phase.restart() / 1000.0;

  // The selection's work (lookups, routes, output records, CSV lines) runs
  // on a thread of its own; this thread writes back, in the selection's
  // order, and is the only one that talks to the sink and the logbook.
  WriteBackCounters counters;
  StepQueue queue;
  std::exception_ptr failure;
  std::chrono::nanoseconds outputTime{0};
  const size_t header = source.meterCountsHeaderRow() ? 1 : 0;
  std::thread worker([&] {
    const auto started = std::chrono::steady_clock::now();
    try {
      LoopMeter meter(queue);
      OutputRecord rec;
      std::string lineBuffer;
      const int idCol = qsocol::qsoId(version);
      for (size_t i = 0; i < n; ++i) {
        meter.set(double(i + 1 + header), double(n + header));
        const LogbookQso q = rows[i];
        qsl.append();
        const std::string_view call = q[qsocol::Callsign];
        std::optional<std::string> manager;
        if (mgr.seek(call)) manager = mgr.fieldGet(managerPos);
        const SettledRoute s = settleRoute(
            call, call.substr(0, size_t(kOutputFields[outcol::Callsign].width)), q[qsocol::QslVia],
            manager ? std::optional<std::string_view>(*manager) : std::nullopt);
        if (needsWriteBack(s)) {
          LoopStep step;
          step.writeBack = true;
          step.value = writeBackValue(s.route);
          step.qsoId = q[idCol];
          step.kind = s.kind;
          queue.push(std::move(step));
        }
        std::string& line = csv ? csv->buffer() : lineBuffer;
        buildOutput(q, version, s.route, rec, line);
        putRecord(qsl, rec);
        if (csv)
          csv->maybeFlush();
        else
          lineBuffer.clear();
      }
    } catch (...) {
      failure = std::current_exception();
    }
    queue.finish();
    // The steps hold what the write-backs still need; the sort needs room.
    rows = QsoList();
    dbf::area(2).close();
    outputTime = std::chrono::steady_clock::now() - started;
  });
  {
    // Whatever happens here, the worker must not wait on a full queue
    // for a reader that is gone.
    struct Join {
      StepQueue& queue;
      std::thread& worker;
      ~Join() {
        queue.abandon();
        worker.join();
      }
    } join{queue, worker};
    std::deque<LoopStep> steps;
    while (queue.take(steps)) {
      for (const LoopStep& step : steps) {
        if (step.writeBack)
          source.writeBack(step.value, step.qsoId, step.kind, counters);
        else
          sink.progress(step.n, step.t);
      }
    }
  }
  if (failure) std::rethrow_exception(failure);

  // The logbook must be free from here on.
  source.close(RunEnd::Finished);
  source.setWaitHook({});
  times.commitSeconds = std::chrono::duration<double>(source.commitTime()).count();
  times.writeBackSeconds = std::chrono::duration<double>(source.writeTime()).count();
  times.outputSeconds = std::chrono::duration<double>(outputTime).count();
  // Closed only now: closing a file that was cut to nothing and written
  // again starts its flush, which the last commits would wait for.
  // A cut CSV file (a full disk) must not pass for a written one.
  const bool csvWritten = !csv || csv->close();
  sink.progressEnd();

  dbf::select(1);
  const std::uint32_t outCount = qsl.recCount();
  times.loopSeconds = phase.restart() / 1000.0;
  const bool sorted = cleanAndSort(qsl, o.outFile, o.appDir, indexFile, inputs);
  times.sortSeconds = phase.restart() / 1000.0;

  const double seconds = double(clock.elapsed()) / 1000.0;
  const QString out = o.outFile + QStringLiteral(": ");
  sink.appendResults(label + QString::number(counters.changedRows) + T("tbresupdmgr") + kCrLf +
                     label + QString::number(counters.routesCleared) + T("tbresusemgr") + kCrLf +
                     out + QString::number(counters.routesFilled) + T("tbresupdmgr") + kCrLf + out +
                     QString::number(outCount) + T("tbresrecs") + kCrLf + T("tbrestime") +
                     QString::number(seconds, 'f', 2) + QStringLiteral("s"));
  times.totalSeconds = seconds;
  g_times = times;

  if (!sorted) sink.warning(T("errsortrepl"));
  if (!csvWritten) sink.warning(T("erroutcsv"));
  if (counters.failed > 0) {
    sink.warning(QString::number(counters.failed) + T("errsqlupd") + kCrLf + kCrLf +
                 source.errorPrefix() + QString::fromStdString(counters.lastError));
  }
  sink.finished();
  return true;
}

}  // namespace kovrin
