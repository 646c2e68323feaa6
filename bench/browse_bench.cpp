// The table browser on a manager table of n records (the benchmark's
// argument: 200,000 and 1,000,000 unless --records=n names others) against
// its floor, measured in the same run: reading the table's header and the
// records of its last page with stdio, what showing that page takes at the
// least. Each benchmark reports `ratio`, its time per iteration divided by
// the floor's, `floor_ms`, and `pages`, the pages of rows the grid read.
//
//   open_and_scroll: the browser window opened on the table (the marks
//                    collected from every record's flag), shown, then End
//                    pressed and the last page painted.
//   sort_and_scroll: the same, after a header click that sorts the table
//                    by the manager column.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QTemporaryDir>
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr int kPageRows = 64;  // the grid reads this many rows at a time

struct Workspace {
  QTemporaryDir dir;
  QString file;
  BrowserContext ctx;
  explicit Workspace(int records) {
    file = dir.filePath("mgr.dbf");
    dbf::create(fsPath(file), {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}});
    dbf::Table t;
    t.open(fsPath(file), dbf::Share::Exclusive);
    for (int i = 0; i < records; ++i) {
      t.append();
      t.fieldPut(1, "DL" + std::to_string(std::int64_t(i) * 7919 % records));
      t.fieldPut(2, "M" + std::to_string(i % 977));
      if (i % 1000 == 0) t.deleteRecord();
    }
    t.close();
    ctx.APPDIR = dir.path();
    ctx.MGRFILE = file;
  }
};

Workspace& ws(int records) {
  static std::map<int, std::unique_ptr<Workspace>> all;
  auto& w = all[records];
  if (!w) w = std::make_unique<Workspace>(records);
  return *w;
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Opening the file, reading its header and the last page's records, the
// best of many tries.
double readFloor(int records) {
  static std::map<int, double> floors;
  double& best = floors[records];
  if (best > 0) return best;
  best = 1e9;
  const std::string name = ws(records).file.toLocal8Bit().toStdString();
  for (int i = 0; i < 200; ++i)
    best = std::min(best, seconds([&] {
                      std::FILE* f = std::fopen(name.c_str(), "rb");
                      unsigned char head[32];
                      std::fread(head, 1, sizeof head, f);
                      const long headerLen = head[8] | (head[9] << 8);
                      const long recLen = head[10] | (head[11] << 8);
                      const long n = std::min(records, kPageRows);
                      std::vector<char> header(static_cast<std::size_t>(headerLen));
                      std::fseek(f, 0, SEEK_SET);
                      std::fread(header.data(), 1, header.size(), f);
                      std::vector<char> page(static_cast<std::size_t>(n * recLen));
                      std::fseek(f, headerLen + (records - n) * recLen, SEEK_SET);
                      const std::size_t got = std::fread(page.data(), 1, page.size(), f);
                      std::fclose(f);
                      benchmark::DoNotOptimize(got);
                    }));
  return best;
}

void browseToEnd(benchmark::State& state, bool sort) {
  const int records = int(state.range(0));
  Workspace& w = ws(records);
  const double floor = readFloor(records);
  double total = 0;
  int pages = 0;
  for (auto _ : state) {
    total += seconds([&] {
      QDialog* form = openBrowser(2, w.ctx);
      form->show();
      QApplication::processEvents();
      if (sort) COLHCLICK(2);
      QKeyEvent end(QEvent::KeyPress, Qt::Key_End, Qt::NoModifier);
      QApplication::sendEvent(currentBrowse(), &end);
      QApplication::processEvents();
      pages = currentBrowse()->browseModel()->pagesRead();
      closeBrowser();
    });
  }
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = total / double(state.iterations()) / floor;
  state.counters["pages"] = pages;
}

// The record counts: --records=n[,n...] or the defaults.
std::vector<int> g_records = {200000, 1000000};

void open_and_scroll(benchmark::State& state) {
  browseToEnd(state, false);
}
void sort_and_scroll(benchmark::State& state) {
  browseToEnd(state, true);
}

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  // Our own argument, taken out before the others see it.
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--records=", 0) != 0) continue;
    g_records.clear();
    std::stringstream list(a.substr(10));
    for (std::string n; std::getline(list, n, ',');) g_records.push_back(std::stoi(n));
    for (int k = i; k + 1 < argc; ++k) argv[k] = argv[k + 1];
    --argc;
    --i;
  }
  for (const int n : g_records) {
    benchmark::RegisterBenchmark("open_and_scroll", open_and_scroll)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("sort_and_scroll", sort_and_scroll)
        ->Arg(n)
        ->Unit(benchmark::kMillisecond);
  }
  QApplication qapp(argc, argv);
  kovrin::LANGINIT(kovrin::LangStart{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
