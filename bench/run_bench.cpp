// The update run on an SQLite logbook, end to end, against a floor measured in
// the same process: reading the same selection with SQLite and writing the
// same bytes of output table and CSV file with plain buffered I/O.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sqlite3.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

#include "fixtures.h"
#include "i18n/lang.h"
#include "logbook/run.h"
#include "logbook/selection.h"
#include "logbook/sqlitesource.h"
#include "quietsink.h"

using namespace kovrin;
using Clock = std::chrono::steady_clock;

namespace {

// The shape of a real logbook that was measured: 60,237 manager entries,
// and 36,869 of 100,000 QSOs whose route changes.
constexpr int kManagers = 60237;
constexpr double kChangeShare = 0.36869;

QTemporaryDir* g_dir = nullptr;

using bench::QuietSink;

struct DataSet {
  QString pristine;  // the logbook before any run
  QString manager;
};

QString dataPath(const QString& name) {
  return g_dir->filePath(name);
}

// One generated logbook per version and size, one manager table for all.
const DataSet& dataSet(int version, int n) {
  static std::map<std::pair<int, int>, DataSet> sets;
  static QString manager;
  auto it = sets.find({version, n});
  if (it != sets.end()) return it->second;
  const test::BulkData d = test::bulkData(version, n, kManagers, kChangeShare);
  if (manager.isEmpty()) {
    manager = dataPath("mgr.dbf");
    test::makeManagerTable(manager, d.managers);
  }
  DataSet s;
  s.pristine = dataPath(QString("pristine_v%1_%2.SQLite").arg(version).arg(n));
  s.manager = manager;
  test::makeLogbook(s.pristine, version, d.qsos);
  return sets.emplace(std::make_pair(version, n), s).first->second;
}

// Where the runs of one benchmark work: the logbook they change and what
// else they are given.
struct Work {
  QString logbook;
  RunOptions options;
  std::string sql;  // the selection's statement
};

// The run's inputs in the working folder, with open date bounds and both
// confirmations taken in (the whole logbook).
Work setUpRun(const DataSet& s, int version) {
  Work w;
  w.options.appDir = dataPath("work");
  QDir().mkpath(w.options.appDir);
  w.logbook = dataPath("work/log.SQLite");
  w.options.managerFile = s.manager;
  w.options.outFile = dataPath("work/qsl.dbf");
  w.options.csvFile = dataPath("work/qsl.csv");
  w.options.selection = {version, false, "", "", " ", true, true};
  w.sql = buildSelection(w.options.selection).sql;
  return w;
}

void restore(const DataSet& s, const Work& w) {
  QFile::remove(w.logbook);
  QFile::copy(s.pristine, w.logbook);
  QDir(dataPath("work/Backup")).removeRecursively();
  // Each measurement starts with nothing left for the disk: what one left
  // unwritten would otherwise slow the next one's first commits.
  ::sync();
}

// Reads every row of the selection as text, the way SQLite hands it out.
size_t readFloor(const QString& logbook, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(logbook.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  size_t bytes = 0;
  const int cols = sqlite3_column_count(st);
  while (sqlite3_step(st) == SQLITE_ROW) {
    for (int c = 0; c < cols; ++c) {
      const unsigned char* t = sqlite3_column_text(st, c);
      bytes += t ? size_t(sqlite3_column_bytes(st, c)) : 0;
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return bytes;
}

QByteArray readAll(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFloor(const QString& path, const QByteArray& bytes) {
  std::FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
  if (!f) return;
  // Record-sized writes, as a table writer would make them.
  const size_t chunk = 319;
  for (qsizetype off = 0; off < bytes.size(); off += qsizetype(chunk)) {
    std::fwrite(bytes.constData() + off, 1, std::min(chunk, size_t(bytes.size() - off)), f);
  }
  std::fclose(f);
}

// The phases of several runs, added up.
void addTimes(RunTimes& sum, const RunTimes& t) {
  sum.backupSeconds += t.backupSeconds;
  sum.readSeconds += t.readSeconds;
  sum.indexSeconds += t.indexSeconds;
  sum.loopSeconds += t.loopSeconds;
  sum.writeBackSeconds += t.writeBackSeconds;
  sum.commitSeconds += t.commitSeconds;
  sum.outputSeconds += t.outputSeconds;
  sum.sortSeconds += t.sortSeconds;
}

// Each phase's time per iteration. The loop's time beside its write-backs
// is what the output work, running meanwhile, did not hide.
void phaseCounters(benchmark::State& state, const RunTimes& sum) {
  const double perIteration = 1000 / double(state.iterations());
  state.counters["backup_ms"] = sum.backupSeconds * perIteration;
  state.counters["read_ms"] = sum.readSeconds * perIteration;
  state.counters["index_ms"] = sum.indexSeconds * perIteration;
  state.counters["loop_wo_writebacks_ms"] = (sum.loopSeconds - sum.writeBackSeconds) * perIteration;
  state.counters["output_ms"] = sum.outputSeconds * perIteration;
  state.counters["sort_ms"] = sum.sortSeconds * perIteration;
}

void BM_UpdateRun(benchmark::State& state) {
  const int version = int(state.range(0));
  const int n = int(state.range(1));
  const DataSet& s = dataSet(version, n);
  const Work w = setUpRun(s, version);
  QuietSink sink;

  double run = 0, floor = 0;
  RunTimes sum;
  for (auto _ : state) {
    state.PauseTiming();
    restore(s, w);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    SqliteSource source(w.logbook, version);
    const RunResult result = runUpdate(source, w.options, sink);
    run += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    addTimes(sum, result.times);
    // The floor over the same logbook, and the bytes this run wrote.
    const QByteArray table = readAll(w.options.outFile);
    const QByteArray csv = readAll(w.options.csvFile);
    restore(s, w);
    const auto f0 = Clock::now();
    benchmark::DoNotOptimize(readFloor(w.logbook, w.sql));
    writeFloor(dataPath("work/floor.dbf"), table);
    writeFloor(dataPath("work/floor.csv"), csv);
    floor += std::chrono::duration<double>(Clock::now() - f0).count();
    state.ResumeTiming();
  }
  const double iters = double(state.iterations());
  state.counters["run_ms"] = run / iters * 1000;
  state.counters["floor_ms"] = floor / iters * 1000;
  state.counters["ratio"] = run / floor;
  // The COMMITs wait for the disk, once per changed QSO; without them:
  state.counters["ratio_wo_commits"] = (run - sum.commitSeconds) / floor;
  state.counters["commit_ms"] = sum.commitSeconds / iters * 1000;
  state.counters["commit_share"] = sum.commitSeconds / run;
  state.counters["writeback_wo_commits_ms"] =
      (sum.writeBackSeconds - sum.commitSeconds) / iters * 1000;
  phaseCounters(state, sum);
  if (!sink.boxes.isEmpty()) state.SkipWithError(sink.boxes.first().toStdString().c_str());
}

BENCHMARK(BM_UpdateRun)
    ->ArgNames({"version", "qsos"})
    ->Args({1, 10000})
    ->Args({2, 10000})
    ->Args({1, 100000})
    ->Args({2, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

// The process's resident and peak resident bytes (Linux; 0 elsewhere); the
// peak can be reset, so that one run's own peak can be read.
double procStatusBytes(const char* key) {
  QFile f("/proc/self/status");
  if (!f.open(QIODevice::ReadOnly)) return 0;
  for (const QByteArray& line : f.readAll().split('\n'))
    if (line.startsWith(key))
      return line.mid(int(qstrlen(key))).trimmed().split(' ')[0].toDouble() * 1024;
  return 0;
}
void resetPeakMemory() {
  QFile f("/proc/self/clear_refs");
  if (f.open(QIODevice::WriteOnly)) f.write("5");
}

// The write-backs a run made, in the order it made them: the QSOs of the
// selection (in its order) whose route the run changed, with the new value.
std::vector<std::pair<std::string, std::string>> writeBacksOf(const QString& before,
                                                              const QString& after,
                                                              const std::string& sql, int idCol) {
  auto routes = [](const QString& path) {
    std::map<std::string, std::string> m;
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT qsoid, qslvia FROM Log", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      const auto* id = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
      const auto* via = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
      m[id ? id : ""] = via ? via : "";
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return m;
  };
  const auto was = routes(before);
  const auto now = routes(after);
  std::vector<std::pair<std::string, std::string>> out;
  sqlite3* db = nullptr;
  sqlite3_open_v2(before.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
  while (sqlite3_step(st) == SQLITE_ROW) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, idCol));
    const std::string id = p ? p : "";
    const auto a = was.find(id);
    const auto b = now.find(id);
    if (a != was.end() && b != now.end() && a->second != b->second) out.emplace_back(b->second, id);
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

// The floor of a run: its write-backs alone, each in a committed transaction
// of its own, on a fresh copy of the logbook with SQLite's default settings.
double commitFloor(const QString& logbook,
                   const std::vector<std::pair<std::string, std::string>>& writes,
                   double& commitSeconds) {
  const auto t0 = Clock::now();
  sqlite3* db = nullptr;
  sqlite3_open_v2(logbook.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_stmt *begin = nullptr, *update = nullptr, *commit = nullptr;
  sqlite3_prepare_v2(db, "BEGIN IMMEDIATE", -1, &begin, nullptr);
  sqlite3_prepare_v2(db, "UPDATE Log SET qslvia=? WHERE qsoid=?", -1, &update, nullptr);
  sqlite3_prepare_v2(db, "COMMIT", -1, &commit, nullptr);
  for (const auto& [value, id] : writes) {
    sqlite3_step(begin);
    sqlite3_reset(begin);
    sqlite3_bind_text(update, 1, value.data(), int(value.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(update, 2, id.data(), int(id.size()), SQLITE_TRANSIENT);
    sqlite3_step(update);
    sqlite3_reset(update);
    const auto c0 = Clock::now();
    sqlite3_step(commit);
    sqlite3_reset(commit);
    commitSeconds += std::chrono::duration<double>(Clock::now() - c0).count();
  }
  sqlite3_finalize(begin);
  sqlite3_finalize(update);
  sqlite3_finalize(commit);
  sqlite3_close(db);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The whole run against its own write-backs committed one by one, measured
// floor, run, floor in each iteration, so that the disk's drift cancels.
void BM_RunVsCommits(benchmark::State& state) {
  const int version = int(state.range(0));
  const int n = int(state.range(1));
  const DataSet& s = dataSet(version, n);
  const Work w = setUpRun(s, version);
  QuietSink sink;

  // A first run, untimed, tells which write-backs a run makes.
  restore(s, w);
  {
    SqliteSource source(w.logbook, version);
    runUpdate(source, w.options, sink);
  }
  const auto writes = writeBacksOf(s.pristine, w.logbook, w.sql, qsocol::qsoId(version));

  double run = 0, floor = 0, peak = 0, floorCommits = 0;
  std::vector<double> ratios;
  RunTimes sum;
  for (auto _ : state) {
    state.PauseTiming();
    restore(s, w);
    const double f1 = commitFloor(w.logbook, writes, floorCommits);
    restore(s, w);
    state.ResumeTiming();
    // What earlier runs freed goes back first, so the peak is this run's own.
    malloc_trim(0);
    resetPeakMemory();
    const double rssBefore = procStatusBytes("VmRSS:");
    const auto t0 = Clock::now();
    RunTimes times;
    {
      SqliteSource source(w.logbook, version);
      times = runUpdate(source, w.options, sink).times;
    }
    const double r = std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    peak = std::max(peak, procStatusBytes("VmHWM:") - rssBefore);
    restore(s, w);
    const double f2 = commitFloor(w.logbook, writes, floorCommits);
    // Each iteration's own figures, to see how far the disk drifts.
    std::fprintf(stderr, "floor %.0f ms, run %.0f ms, floor %.0f ms: %.3f\n", f1 * 1000, r * 1000,
                 f2 * 1000, r / ((f1 + f2) / 2));
    state.ResumeTiming();
    addTimes(sum, times);
    run += r;
    floor += (f1 + f2) / 2;
    ratios.push_back(r / ((f1 + f2) / 2));
  }
  const double iters = double(state.iterations());
  state.counters["writebacks"] = double(writes.size());
  // The selection's text as SQLite hands it out, against which peak memory is judged.
  state.counters["selection_bytes"] = double(readFloor(s.pristine, w.sql));
  // What the run adds to the process's resident memory at its peak.
  state.counters["run_peak_bytes"] = peak;
  state.counters["run_ms"] = run / iters * 1000;
  state.counters["floor_ms"] = floor / iters * 1000;
  state.counters["ratio"] = run / floor;
  // The disk's drift can outlast one iteration; the median of the
  // iterations' own ratios is the figure to read.
  std::sort(ratios.begin(), ratios.end());
  if (!ratios.empty()) {
    state.counters["ratio_min"] = ratios.front();
    state.counters["ratio_median"] = ratios[ratios.size() / 2];
    state.counters["ratio_max"] = ratios.back();
  }
  // Where the rest of the run goes: its phases other than the write-backs.
  phaseCounters(state, sum);
  // The time inside the COMMITs, the run's against the floor's.
  state.counters["commit_ms"] = sum.commitSeconds / iters * 1000;
  state.counters["floor_commit_ms"] = floorCommits / 2 / iters * 1000;
  if (!sink.boxes.isEmpty()) state.SkipWithError(sink.boxes.first().toStdString().c_str());
}

BENCHMARK(BM_RunVsCommits)
    ->ArgNames({"version", "qsos"})
    ->Args({2, 20000})
    ->Args({2, 100000})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication qapp(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  LANGINIT(LangStart{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
