#include "logbook/run.h"

#include <QDate>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <memory>
#include <optional>

#include "common/cp437.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "logbook/backup.h"
#include "logbook/output.h"
#include "logbook/routes.h"
#include "logbook/runfiles.h"
#include "logbook/samefile.h"
#include "logbook/source.h"
#include "logbook/stepqueue.h"

namespace kovrin {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

QString joinPath(const QString& dir, const QString& name) {
  return dir + QDir::separator() + name;
}

// The title of the run's own error boxes.
QString errorTitle() {
  return QStringLiteral("Kovrin - ") + T("msgerror");
}

double secondsOf(std::chrono::nanoseconds d) {
  return std::chrono::duration<double>(d).count();
}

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

// One update run: its steps in their order, and what each leaves for the
// next. The manager table and the output table are the run's own.
class UpdateRun {
 public:
  UpdateRun(LogbookSource& source, const RunOptions& options, RunSink& sink)
      : m_source(source),
        m_o(options),
        m_sink(sink),
        m_version(options.selection.version == 1 ? 1 : 2),
        m_rows(qsocol::count(m_version)) {}

  RunResult run() {
    m_phase.start();
    RunResult r;
    if (backUp() && readSelection() && openTables()) {
      loop();
      finish();
      r.finished = true;
    }
    r.times = m_times;
    r.logbookGivenUp = m_source.gaveUp();
    return r;
  }

 private:
  // The logbook changes only when its backup is safely on disk. A folder
  // that cannot be made stops the run only when something needed a copy in it.
  bool backUp() {
    const QString backupDir = joinPath(m_o.appDir, QStringLiteral("Backup"));
    QDir().mkpath(backupDir);
    if (!m_source.backup(backupDir) ||
        (!backupOutputs(backupDir, m_o.outFile, m_o.csvFile) && m_source.needsOutputBackups())) {
      m_sink.error(T(m_source.backupFailureKey()), errorTitle());
      return false;
    }

    m_times.backupSeconds = m_phase.restart() / 1000.0;
    m_clock.start();
    return true;
  }

  // The selection, read whole; the logbook stays open for the write-backs.
  bool readSelection() {
    m_sink.setResults(QString());
    m_sink.progressStart();
    // The window keeps painting while the logbook waits for a lock.
    m_source.setWaitHook([&sink = m_sink] { sink.waiting(); });
    m_source.setReadProgress([&sink = m_sink](double n, double t) { sink.progress(n, t); });

    const SourceRead read = m_source.readSelection(m_o.selection, m_rows, m_held);
    m_source.setReadProgress({});
    if (read.status != SourceRead::Status::Ok || m_rows.columns() != qsocol::count(m_version) ||
        m_held.keys.size() != m_rows.size()) {
      m_source.close(RunEnd::NoSelection);
      m_source.setWaitHook({});
      if (read.status == SourceRead::Status::Unreadable) {
        if (const auto box = m_source.unreadableBox(read.error)) {
          m_sink.error(box->text, box->title);
        } else {
          // Deleted, locked or damaged since its check: say what the backend says.
          m_sink.error(T("errsqlchk") + kCrLf + kCrLf + m_source.errorPrefix() +
                           QString::fromUtf8(read.error.c_str()),
                       errorTitle());
        }
      } else {
        m_sink.error(T("errsqlrec"), errorTitle());
      }
      m_sink.progressEnd();
      return false;
    }
    stageMark(40);
    m_times.readSeconds = m_phase.restart() / 1000.0;

    m_label = m_source.resultLabel();
    m_sink.setResults(T("tbresval") + kCrLf + m_label + QString::number(m_rows.size()) +
                      T("tbresexp") + kCrLf);
    return true;
  }

  // The manager table first, indexed once for the whole run: a table that
  // cannot be read now must not cost the previous output. Then the output
  // table and the CSV file, written afresh.
  bool openTables() {
    // The run's own files never take the place of an input.
    m_inputs = {m_source.filePath(), m_o.managerFile, m_o.outFile, m_o.csvFile};
    m_indexFile = joinPath(m_o.appDir, QStringLiteral("kovrin.ntx"));
    if (sameFileAsAny(m_indexFile, m_inputs))
      m_indexFile = freshFileBeside(m_o.outFile, QStringLiteral("kovrin_XXXXXX.ntx"));

    if (!m_mgr.open(fsPath(m_o.managerFile), dbf::Share::Shared, "mgr"))
      return endEarly("errmgrchk");
    const int rufPos = m_mgr.fieldPos("RUFZEICHEN");
    m_managerPos = m_mgr.fieldPos("MANAGER");
    if (!rufPos || !m_managerPos || m_mgr.headerRecCount() > m_mgr.recCount() ||
        m_indexFile.isEmpty() ||
        !buildIndex(m_mgr, m_indexFile, "mgr", std::string_view("RUFZEICHEN")))
      return endEarly("errmgrchk");
    m_mgr.goTop();

    if (!createOutputTable(m_o.outFile)) return endEarly("erroutchk");
    m_csv = CsvFile::create(m_o.csvFile);
    if (!m_csv) m_sink.warning(T("erroutcsv"));

    const dbf::Date d = m_mgr.lastUpdate();
    m_sink.appendResults(m_o.managerFile + QStringLiteral(": ") +
                         QString::number(m_mgr.recCount()) + T("tbreslupd") +
                         formatDate(QDate(d.year, d.month, d.day)) + QStringLiteral(".") + kCrLf);
    stageMark(80);

    if (!m_qsl.open(fsPath(m_o.outFile), dbf::Share::Exclusive, "qsl"))
      return endEarly("erroutchk");
    // Written once from start to end and then sorted: a small cache will do.
    m_qsl.setCacheLimit(1024 * 1024);

    if (m_csv) m_csv->buffer() += csvHeader();
    stageMark(100);
    m_times.indexSeconds = m_phase.restart() / 1000.0;
    return true;
  }

  // The selection's work (lookups, routes, output records, CSV lines) runs
  // on a thread of its own; this thread writes back, in the selection's
  // order, and is the only one that talks to the sink and the logbook.
  void loop() {
    const auto outputTime =
        runStepQueue([this](StepQueue& queue) { produceSteps(queue); },
                     [this] {
                       // The steps hold what the write-backs still need; the sort needs room.
                       m_rows = QsoList();
                       m_held = HeldTexts();
                       m_mgr.close();
                     },
                     [this](const LoopStep& step) {
                       if (!step.writeBack) {
                         m_sink.progress(step.n, step.t);
                       } else if (step.key.isNull()) {
                         // No identifier names this QSO alone: writing would reach others.
                         countWriteBack(m_counters, step.kind, false, 0,
                                        T("errsqlnoid")
                                            .arg(QString::fromStdString(cp437::toUtf8(step.call)))
                                            .toStdString());
                       } else {
                         m_source.writeBack(step.value, step.key, step.kind, m_counters);
                       }
                     });
    m_times.outputSeconds = secondsOf(outputTime);
  }

  // On the worker: each QSO's lookup, route, output record and CSV line.
  void produceSteps(StepQueue& queue) {
    LoopMeter meter(queue);
    OutputRecord rec;
    std::string lineBuffer;
    const size_t n = m_rows.size();
    const size_t header = m_source.meterCountsHeaderRow() ? 1 : 0;
    for (size_t i = 0; i < n; ++i) {
      meter.set(double(i + 1 + header), double(n + header));
      const LogbookQso q = m_rows[i];
      m_qsl.append();
      const std::string_view call = q[qsocol::Callsign];
      std::optional<std::string> manager;
      if (m_mgr.seek(call)) manager = m_mgr.fieldGet(m_managerPos);
      const SettledRoute s = settleRoute(
          call, call.substr(0, size_t(kOutputFields[outcol::Callsign].width)), q[qsocol::QslVia],
          manager ? std::optional<std::string_view>(*manager) : std::nullopt);
      if (needsWriteBack(s)) {
        LoopStep step;
        step.writeBack = true;
        step.value = writeBackText(s, m_held.route(i), manager ? *manager : std::string());
        step.key = m_held.keys[i];
        if (step.key.isNull()) step.call = std::string(call);
        step.kind = s.kind;
        queue.push(std::move(step));
      }
      std::string& line = m_csv ? m_csv->buffer() : lineBuffer;
      buildOutput(q, m_version, s.route, rec, line);
      putRecord(m_qsl, rec);
      if (m_csv)
        m_csv->maybeFlush();
      else
        lineBuffer.clear();
    }
  }

  // The logbook let go, the output table cleaned and sorted, the counts shown.
  void finish() {
    // The logbook must be free from here on.
    m_source.close(RunEnd::Finished);
    m_source.setWaitHook({});
    m_times.commitSeconds = secondsOf(m_source.commitTime());
    m_times.writeBackSeconds = secondsOf(m_source.writeTime());
    // Closed only now: closing a file that was cut to nothing and written
    // again starts its flush, which the last commits would wait for.
    // A cut CSV file (a full disk) must not pass for a written one.
    const bool csvWritten = !m_csv || m_csv->close();
    m_sink.progressEnd();

    const std::uint32_t outCount = m_qsl.recCount();
    m_times.loopSeconds = m_phase.restart() / 1000.0;
    const bool sorted = cleanAndSort(m_qsl, m_o.outFile, m_o.appDir, m_indexFile, m_inputs);
    m_times.sortSeconds = m_phase.restart() / 1000.0;

    const double seconds = double(m_clock.elapsed()) / 1000.0;
    const QString out = m_o.outFile + QStringLiteral(": ");
    m_sink.appendResults(m_label + QString::number(m_counters.changedRows) + T("tbresupdmgr") +
                         kCrLf + m_label + QString::number(m_counters.routesCleared) +
                         T("tbresusemgr") + kCrLf + out + QString::number(m_counters.routesFilled) +
                         T("tbresupdmgr") + kCrLf + out + QString::number(outCount) +
                         T("tbresrecs") + kCrLf + T("tbrestime") +
                         QString::number(seconds, 'f', 2) + QStringLiteral("s"));
    m_times.totalSeconds = seconds;

    if (!sorted) m_sink.warning(T("errsortrepl"));
    if (!csvWritten) m_sink.warning(T("erroutcsv"));
    if (m_counters.failed > 0) {
      m_sink.warning(QString::number(m_counters.failed) + T("errsqlupd") + kCrLf + kCrLf +
                     m_source.errorPrefix() + QString::fromStdString(m_counters.lastError));
    }
    m_sink.finished();
  }

  // A step after the selection failed: everything the run opened is let go,
  // the previous output stays as it was.
  bool endEarly(const char* key) {
    m_source.close(RunEnd::Stopped);
    m_source.setWaitHook({});
    if (m_csv) m_csv->close();
    m_mgr.close();
    m_qsl.close();
    if (!m_indexFile.isEmpty()) QFile::remove(m_indexFile);
    m_sink.error(T(key), errorTitle());
    m_sink.progressEnd();
    return false;
  }

  // A mark between reading and the loop, for a source that shows them.
  void stageMark(double n) {
    if (m_source.showsStageMarks()) m_sink.progress(n, 100);
  }

  LogbookSource& m_source;
  const RunOptions& m_o;
  RunSink& m_sink;
  const int m_version;
  QsoList m_rows;
  HeldTexts m_held;  // beside m_rows: identifiers and routes as the logbook holds them
  QString m_label;   // the result lines' label of the logbook
  QStringList m_inputs;
  QString m_indexFile;
  dbf::Table m_mgr;  // shared, ordered by RUFZEICHEN
  int m_managerPos = 0;
  dbf::Table m_qsl;  // exclusive, written afresh
  std::unique_ptr<CsvFile> m_csv;
  WriteBackCounters m_counters;
  RunTimes m_times;
  QElapsedTimer m_phase;
  QElapsedTimer m_clock;  // from the start time
};

}  // namespace

RunResult runUpdate(LogbookSource& source, const RunOptions& options, RunSink& sink) {
  return UpdateRun(source, options, sink).run();
}

}  // namespace kovrin
