// The table browser on a 200,000-record manager table against plain
// buffered reading of the same file, measured in the same run. Each
// benchmark reports `ratio`: its time per iteration divided by the floor's
// (1.0 = as fast as reading the file's bytes once with stdio), `floor_ms`,
// and `pages`, the pages of rows the grid read.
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
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "browser/browser.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"

namespace {

using namespace kovrin;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 200000;

struct Workspace {
  QTemporaryDir dir;
  QString file;
  BrowserContext ctx;
  Workspace() {
    file = dir.filePath("mgr.dbf");
    dbf::create(fsPath(file), {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}});
    dbf::Table t;
    t.open(fsPath(file), dbf::Share::Exclusive);
    for (int i = 0; i < kRecords; ++i) {
      t.append();
      t.fieldPut(1, "DL" + std::to_string(i * 7919 % kRecords));
      t.fieldPut(2, "M" + std::to_string(i % 977));
      if (i % 1000 == 0) t.deleteRecord();
    }
    t.close();
    ctx.APPDIR = dir.path();
    ctx.MGRFILE = file;
  }
};

Workspace& ws() {
  static Workspace w;
  return w;
}

double seconds(const std::function<void()>& fn) {
  const auto t0 = Clock::now();
  fn();
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Reading the file's bytes once, the best of three.
double readFloor() {
  static double best = 0;
  if (best > 0) return best;
  best = 1e9;
  for (int i = 0; i < 3; ++i)
    best = std::min(best, seconds([] {
                      std::FILE* f = std::fopen(ws().file.toLocal8Bit().constData(), "rb");
                      std::vector<char> buf(64 * 1024);
                      std::size_t sum = 0, n;
                      while ((n = std::fread(buf.data(), 1, buf.size(), f)) > 0)
                        sum += std::size_t(buf[n - 1]);
                      std::fclose(f);
                      benchmark::DoNotOptimize(sum);
                    }));
  return best;
}

void browseToEnd(benchmark::State& state, bool sort) {
  ws();
  const double floor = readFloor();
  double total = 0;
  int pages = 0;
  for (auto _ : state) {
    total += seconds([&] {
      QDialog* form = openBrowser(2, ws().ctx);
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

void open_and_scroll(benchmark::State& state) {
  browseToEnd(state, false);
}
void sort_and_scroll(benchmark::State& state) {
  browseToEnd(state, true);
}

BENCHMARK(open_and_scroll)->Unit(benchmark::kMillisecond);
BENCHMARK(sort_and_scroll)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  kovrin::LANGINIT(kovrin::LangStart{});
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
