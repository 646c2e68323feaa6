// 20,000 write-backs to a MySQL logbook on the private test server against a
// floor of the same UPDATE statements sent alone over one connection.
// Needs the server of tests/support/mariadb-server.sh: source its env first.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "logbook/mysqlclient.h"
#include "logbook/mysqllogbook.h"
#include "mysqlserver.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr int kQsos = 20000;
const char* kDb = "bench_mysql_writeback";

// A version 2 logbook of kQsos QSOs with distinct identifiers.
void makeLogbook() {
  auto c = bench::connectTestServer("");
  const std::string db = bench::makeEmptyLogbook(*c, kDb);
  for (int start = 1; start <= kQsos; start += 1000) {
    std::string sql = "INSERT INTO " + db + ".log (callsign,qsodate,freq,qsoid) VALUES ";
    for (int i = start; i < start + 1000 && i <= kQsos; ++i) {
      if (i != start) sql += ",";
      sql +=
          "('K" + std::to_string(i) + "','2023-01-15 12:00:00',14.074," + std::to_string(i) + ")";
    }
    bench::must(*c, sql);
  }
}

// Routes that differ from run to run, so every statement changes its row.
std::vector<std::string> routes(int round) {
  std::vector<std::string> r(kQsos);
  for (int i = 0; i < kQsos; ++i)
    r[size_t(i)] = "DL" + std::to_string(round) + "XYZ" + std::to_string(i);
  return r;
}

void BM_MySqlWriteBack(benchmark::State& state) {
  auto conn = bench::connectTestServer(kDb);
  std::vector<std::string> ids(kQsos);
  for (int i = 0; i < kQsos; ++i) ids[size_t(i)] = std::to_string(i + 1);
  double run = 0, floor = 0;
  int round = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::vector<std::string> a = routes(++round);
    const std::vector<std::string> b = routes(++round);
    state.ResumeTiming();
    const auto t0 = Clock::now();
    MySqlWriteBack wb(*conn);
    WriteBackCounters n;
    for (int i = 0; i < kQsos; ++i)
      wb.write(a[size_t(i)], QsoKey::text(ids[size_t(i)]), RouteChange::ManagerFilled, n);
    run += std::chrono::duration<double>(Clock::now() - t0).count();
    state.PauseTiming();
    if (n.failed) state.SkipWithError(("write-backs failed: " + n.lastError).c_str());
    // The floor: the same statements, prepared once and sent one by one.
    const auto f0 = Clock::now();
    auto st = conn->prepare("UPDATE `log` SET qslvia=? WHERE qsoid=?");
    for (int i = 0; i < kQsos; ++i) st->execute({b[size_t(i)], ids[size_t(i)]});
    floor += std::chrono::duration<double>(Clock::now() - f0).count();
    state.ResumeTiming();
  }
  const double iters = double(state.iterations());
  state.counters["writebacks"] = kQsos;
  state.counters["run_ms"] = run / iters * 1000;
  state.counters["floor_ms"] = floor / iters * 1000;
  state.counters["ratio"] = run / floor;
}

BENCHMARK(BM_MySqlWriteBack)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  if (bench::env("KOVRIN_TEST_MYSQL_PORT").empty()) {
    std::fprintf(stderr,
                 "mysql_bench: start tests/support/mariadb-server.sh and source its env first\n");
    return 1;
  }
  if (!loadMySqlClient(findMySqlClientLibrary().toStdString(), &error)) {
    std::fprintf(stderr, "mysql_bench: %s\n", error.c_str());
    return 1;
  }
  makeLogbook();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  bench::connectTestServer("")->query(std::string("DROP DATABASE IF EXISTS `") + kDb + "`");
  return 0;
}
