// The Calc export of a 1,000-record output table into a private office,
// per cell, against the floor of writing the same cells one call each.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

#include "browser/export/export.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/records.h"
#include "privateoffice.h"
#include "tablesource.h"

using namespace kovrin;

namespace {

// main sets both pointers before any benchmark runs. The office and the directory are locals of
// main, so outputTable and BM_CalcExport may only run while main is inside RunSpecifiedBenchmarks.
test::PrivateOffice* g_office = nullptr;
QTemporaryDir* g_dir = nullptr;

constexpr int kRecords = 1000;
constexpr int kColumns = int(kOutputFields.size());
// Cells written one call each for the floor: fewer, as it is slow.
constexpr int kFloorRows = 100;

// Writes a kRecords-row table with the output fields' layout. A numeric field gets 7 + i % 20, a
// dot and i % 10 (row 23 gives "10.3"). A text field gets its name followed by the row number, cut
// to the field's width.
std::filesystem::path outputTable() {
  const std::filesystem::path file = g_dir->filePath("qsl.dbf").toStdString();
  std::vector<dbf::Field> fields;
  for (const OutputField& f : kOutputFields)
    fields.push_back({f.name, f.type, f.width, f.decimals});
  std::vector<test::Row> rows;
  for (int i = 0; i < kRecords; ++i) {
    test::Row r;
    for (const OutputField& f : kOutputFields) {
      if (f.type == 'N')
        r.push_back(std::to_string(7 + i % 20) + "." + std::to_string(i % 10));
      else
        r.push_back((std::string(f.name) + std::to_string(i)).substr(0, size_t(f.width)));
    }
    rows.push_back(r);
  }
  test::makeTable(file, fields, rows);
  return file;
}

// Only the EXTOOPENOFFICE call is timed. The table is built and opened once, and each iteration
// wraps it in a fresh TableSource. Closing the office's documents runs with timing paused.
void BM_CalcExport(benchmark::State& state) {
  const std::filesystem::path file = outputTable();
  dbf::Table t;
  if (!t.open(file)) {
    state.SkipWithError("table");
    return;
  }
  setCalcSettings(g_office->settings());
  kit::Scripted script;
  double exportSeconds = 0;
  for (auto _ : state) {
    test::TableSource src(t);
    QElapsedTimer clock;
    clock.start();
    EXTOOPENOFFICE(src, QString::fromStdString(file.string()));
    exportSeconds += double(clock.nsecsElapsed()) / 1e9;
    state.PauseTiming();
    // The export reports problems through message boxes, which kit::Scripted collects. The first
    // box's text ends the benchmark as an error.
    if (!script.boxes().empty()) {
      state.SkipWithError(script.boxes()[0].text.toStdString().c_str());
      break;
    }
    g_office->closeAll();
    state.ResumeTiming();
  }
  // The floor writes kFloorRows rows of kColumns cells one call each. Both it and the export are
  // turned into seconds per cell, so the ratio compares like with like despite the different row
  // counts.
  const double floorPerCell =
      g_office->cellByCellSeconds(kFloorRows, kColumns) / double(kFloorRows * kColumns);
  const double perCell = exportSeconds / double(state.iterations()) / (kRecords * kColumns);
  state.counters["us_per_cell"] = perCell * 1e6;
  state.counters["floor_us_per_cell"] = floorPerCell * 1e6;
  state.counters["ratio"] = perCell / floorPerCell;
}

BENCHMARK(BM_CalcExport)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  // The offscreen platform is used unless the caller already named one.
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication qapp(argc, argv);
  QTemporaryDir dir;
  g_dir = &dir;
  LANGINIT(LangStart{});
  test::PrivateOffice office;
  // With no office there is nothing to export into, so the program stops before registering any
  // run.
  if (!office.start()) {
    std::fprintf(stderr, "office: %s\n", qPrintable(office.error()));
    return 1;
  }
  g_office = &office;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
