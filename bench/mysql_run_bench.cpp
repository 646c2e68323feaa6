// The whole update run on a MySQL logbook of 20,000 QSOs on the private test
// server, against a floor of the same UPDATE statements that the run sends,
// prepared once and sent alone over one connection.
// Needs the server of tests/support/mariadb-server.sh: source its env first.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "fixtures.h"
#include "i18n/lang.h"
#include "logbook/cipher.h"
#include "logbook/mysqlclient.h"
#include "logbook/mysqllogbook.h"
#include "logbook/mysqlsource.h"
#include "logbook/run.h"
#include "mysqlserver.h"
#include "quietsink.h"

using namespace kovrin;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kQsos = 20000;
// These three values, with logbook version 2, are passed to test::bulkData to make the QSOs and
// managers.
constexpr int kManagers = 20000;
constexpr double kChangeShare = 0.25;
const char* kDb = "bench_mysql_run";

QTemporaryDir* g_dir = nullptr;

// Wraps the value in single quotes and doubles each quote and backslash inside it: O'Neil becomes
// 'O''Neil' and a\b becomes 'a\\b'.
std::string quote(const std::string& v) {
  std::string out = "'";
  for (const char c : v) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

// A version 2 logbook with the bulk QSOs, and a copy of its log table that
// puts the routes back before each run.
void makeLogbook(const test::BulkData& d) {
  auto c = bench::connectTestServer("");
  const std::string db = bench::makeEmptyLogbook(*c, kDb);
  // Each INSERT carries at most 1000 rows. qsoid is the row's position plus one, so the ids run
  // from 1 to the QSO count.
  for (std::size_t start = 0; start < d.qsos.size(); start += 1000) {
    std::string sql = "INSERT INTO " + db +
                      ".log (callsign,comment,band,mode,qsodate,freq,ownercallsign,operator,"
                      "qslvia,rstrcvd,rstsent,myname,antenna,myrig,txpwr,qsoid) VALUES ";
    for (std::size_t i = start; i < start + 1000 && i < d.qsos.size(); ++i) {
      const test::FixtureQso& q = d.qsos[i];
      // The fixture's date and time are joined into a SQL datetime: "20230115" and "123456" become
      // "2023-01-15 12:34:56".
      const std::string date = q.date.substr(0, 4) + "-" + q.date.substr(4, 2) + "-" +
                               q.date.substr(6, 2) + " " + q.time.substr(0, 2) + ":" +
                               q.time.substr(2, 2) + ":" + q.time.substr(4, 2);
      if (i != start) sql += ",";
      sql += "(" + quote(q.call) + "," + quote(q.comment) + ",'20m','SSB'," + quote(date) + "," +
             q.freq + ",'DL0XX','DL0XX'," + (q.qslvia ? quote(*q.qslvia) : "NULL") +
             ",'59','57','Hans','Dipole','IC-7300',100," + std::to_string(i + 1) + ")";
    }
    bench::must(*c, sql);
  }
  // log_start keeps the routes as inserted. restoreRoutes copies them back by qsoid.
  bench::must(*c, "CREATE TABLE " + db + ".log_start LIKE " + db + ".log");
  bench::must(*c, "INSERT INTO " + db + ".log_start SELECT * FROM " + db + ".log");
}

void restoreRoutes(MySqlConnection& c) {
  // Restoring before each run makes every run start from the same routes. Restoring again before
  // the floor makes its UPDATEs change the same rows the run changed.
  bench::must(c, "UPDATE `log` l JOIN `log_start` s ON l.qsoid = s.qsoid SET l.qslvia = s.qslvia");
}

using bench::QuietSink;

// The MySQL source, noting every write-back it is asked for: the floor
// sends exactly these.
class NotingSource : public LogbookSource {
 public:
  explicit NotingSource(MySqlSource& inner) : m_inner(inner) {}
  InputCheck check() override { return m_inner.check(); }
  bool backup(const QString& dir) override { return m_inner.backup(dir); }
  SourceRead readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) override {
    return m_inner.readSelection(in, rows, held);
  }
  // Records the value and the key's bytes before passing the call on. Each iteration builds a new
  // NotingSource, so writes holds one run's statements.
  void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                 WriteBackCounters& c) override {
    writes.emplace_back(std::string(value), key.bytes);
    m_inner.writeBack(value, key, kind, c);
  }
  void close(RunEnd end) override { m_inner.close(end); }
  QString resultLabel() const override { return m_inner.resultLabel(); }
  QString errorPrefix() const override { return m_inner.errorPrefix(); }
  std::vector<std::pair<std::string, std::string>> writes;

 private:
  MySqlSource& m_inner;
};

void BM_MySqlRun(benchmark::State& state) {
  RunOptions o;
  o.appDir = g_dir->path();
  o.managerFile = g_dir->filePath("mgr.dbf");
  o.outFile = g_dir->filePath("qsl.dbf");
  o.csvFile = g_dir->filePath("qsl.csv");
  o.selection.version = 2;
  o.selection.mysql = true;
  // Both dates are cleared before the run.
  o.selection.fromDate.clear();
  o.selection.toDate.clear();

  MySqlLogbookParams p;
  p.server = bench::env("KOVRIN_TEST_MYSQL_HOST");
  p.port = bench::env("KOVRIN_TEST_MYSQL_PORT");
  p.database = kDb;
  p.user = bench::env("KOVRIN_TEST_MYSQL_USER");
  p.storedPassword = storePassword(bench::env("KOVRIN_TEST_MYSQL_PASSWORD"));
  // A connection of its own, used only to restore routes between and within iterations.
  auto admin = bench::connectTestServer(kDb);

  double run = 0, floor = 0;
  std::size_t statements = 0;
  for (auto _ : state) {
    state.PauseTiming();
    restoreRoutes(*admin);
    // The logbook check opens the connection that the run uses. A failed check ends the benchmark
    // with the server's text.
    MySqlLogbookCheck check = checkMySqlLogbook(p);
    if (!check.ok()) {
      state.SkipWithError(("check: " + check.serverText).c_str());
      break;
    }
    MySqlSource mysql(check.connection, QString::fromLatin1(kDb), check.version);
    NotingSource source(mysql);
    QuietSink sink;
    state.ResumeTiming();

    const auto t0 = Clock::now();
    const bool ok = runUpdate(source, o, sink).finished;
    run += std::chrono::duration<double>(Clock::now() - t0).count();

    state.PauseTiming();
    // A run counts as failed if it did not finish or if it raised any message box.
    if (!ok || !sink.boxes.isEmpty()) {
      state.SkipWithError(("the run failed: " + sink.boxes.join(' ')).toStdString().c_str());
      break;
    }
    // Only the last iteration's statement count is reported.
    statements = source.writes.size();
    restoreRoutes(*admin);
    // The floor: the run's statements alone over one connection.
    auto conn = bench::connectTestServer(kDb);
    const auto f0 = Clock::now();
    auto st = conn->prepare("UPDATE `log` SET qslvia=? WHERE qsoid=?");
    for (const auto& [value, id] : source.writes) st->execute({value, id});
    floor += std::chrono::duration<double>(Clock::now() - f0).count();
    state.ResumeTiming();
  }
  const double iters = double(state.iterations());
  state.counters["qsos"] = kQsos;
  state.counters["updates"] = double(statements);
  state.counters["run_ms"] = run / iters * 1000;
  state.counters["floor_ms"] = floor / iters * 1000;
  // The floor stays 0 if the first iteration breaks before reaching it, so the ratio falls back to
  // 0 instead of dividing by zero.
  state.counters["ratio"] = floor > 0 ? run / floor : 0;
}

BENCHMARK(BM_MySqlRun)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  // The Qt core application comes first. The environment check, client library load, language
  // setup and fixtures all follow it.
  QCoreApplication qapp(argc, argv);
  if (bench::env("KOVRIN_TEST_MYSQL_PORT").empty()) {
    std::fprintf(stderr,
                 "mysql_run_bench: start tests/support/mariadb-server.sh and source its env "
                 "first\n");
    return 1;
  }
  std::string error;
  if (!loadMySqlClient(findMySqlClientLibrary().toStdString(), &error)) {
    std::fprintf(stderr, "mysql_run_bench: %s\n", error.c_str());
    return 1;
  }
  LANGINIT(LangStart{});
  lang().SetLang("EN");
  QTemporaryDir dir;
  g_dir = &dir;
  const test::BulkData d = test::bulkData(2, kQsos, kManagers, kChangeShare);
  makeLogbook(d);
  // The run's manager table is written into the temporary directory, which RunOptions points at.
  if (!test::makeManagerTable(dir.filePath("mgr.dbf"), d.managers)) {
    std::fprintf(stderr, "mysql_run_bench: manager table\n");
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // The test database is dropped once all benchmarks have run.
  bench::connectTestServer("")->query(std::string("DROP DATABASE IF EXISTS `") + kDb + "`");
  return 0;
}
