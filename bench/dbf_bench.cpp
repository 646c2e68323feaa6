// Table library speed against plain buffered file I/O of the same bytes,
// measured in the same run. Each benchmark reports `ratio`: its time per
// iteration divided by the floor's (1.0 = as fast as writing or reading the
// bytes with stdio), and `floor_ms`, the floor itself.
//
//   write_output: 100,000 records of the 20-field output table, appended
//                 field by field, against fwrite of the finished records.
//   read_output:  the same records read back, every field of every record,
//                 against fread of the file record by record.
//   build_index:  an index on RUFZEICHEN over a 100,000-entry manager table,
//                 written to the index file, against reading the table and
//                 writing the index's bytes with stdio.
//   seek:         100,000 seeks on that index (every fourth a prefix key),
//                 each reading MANAGER, against reading the table with stdio.
//   delete_commit: record 1 of the 100,000-record output table deleted and
//                 packed in a batch and committed (every record moves, all
//                 under the undo journal), against reading the file and
//                 writing it twice with stdio (its old bytes and its new).

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "logbook/output.h"

namespace {

namespace fs = std::filesystem;
using namespace kovrin::dbf;
using Clock = std::chrono::steady_clock;

constexpr int kRecords = 100000;
constexpr int kVariants = 997;

// The output table's own layout, so the figures stay those of the real table.
const std::vector<Field>& outputFields() {
  static const std::vector<Field> f = kovrin::outputTableFields();
  return f;
}

struct Workspace {
  fs::path dir;
  std::vector<std::vector<std::string>> rows;  // field texts of the distinct rows
  std::vector<std::string> rawRows;            // the same rows as stored bytes
  std::vector<std::string> seekKeys;
  int recLen = 1;

  Workspace() {
    dir = fs::temp_directory_path() /
          ("kovrin-dbf-bench-" + std::to_string(Clock::now().time_since_epoch().count()));
    fs::create_directories(dir);
    for (const Field& f : outputFields()) recLen += f.width;
    std::mt19937 rng(7);
    for (int i = 0; i < kVariants; ++i) {
      const std::string call = "DL" + std::to_string(rng() % 10) + "A" + std::to_string(i);
      std::vector<std::string> r{call,
                                 "Comment number " + std::to_string(rng() % 100000),
                                 "20m",
                                 "SSB",
                                 "2023-01-15",
                                 "2023",
                                 "01",
                                 "15",
                                 "12:34:56",
                                 "",
                                 std::to_string(14000 + rng() % 350) + ".074",
                                 "DL0XX",
                                 "DL0XX",
                                 i % 3 ? "DL2XYZ" : "",
                                 "59",
                                 "57",
                                 "Hans",
                                 "Dipole",
                                 "IC-7300",
                                 "100"};
      rows.push_back(r);
    }
    // The bytes the library stores for them, for the floor.
    const fs::path p = dir / "variants.dbf";
    create(p, outputFields());
    Table t;
    t.open(p, Share::Exclusive);
    for (const auto& r : rows) append(t, r);
    for (t.goTop(); !t.eof(); t.skip()) {
      std::string raw = t.deleted() ? "*" : " ";
      for (int f = 1; f <= t.fieldCount(); ++f) raw += t.fieldGet(f);
      rawRows.push_back(raw);
    }
    t.close();
    makeManagerTable();
  }
  ~Workspace() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  static void append(Table& t, const std::vector<std::string>& r) {
    t.append();
    // Numeric fields read the text as a number and store it with their decimals.
    for (int f = 0; f < 20; ++f) t.fieldPut(f + 1, r[std::size_t(f)]);
  }

  fs::path managerPath() const { return dir / "mgr.dbf"; }
  fs::path indexPath() const { return dir / "kovrin.ntx"; }
  fs::path outputPath() const { return dir / "out.dbf"; }

  void makeManagerTable() {
    create(managerPath(), {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}});
    Table t;
    t.open(managerPath(), Share::Exclusive);
    std::mt19937 rng(11);
    std::vector<std::string> calls;
    for (int i = 0; i < kRecords; ++i) {
      std::string c;
      c += char('A' + rng() % 26);
      c += char('A' + rng() % 26);
      c += std::to_string(rng() % 10);
      for (int k = 0; k < 3; ++k) c += char('A' + rng() % 26);
      c += std::to_string(i % 100);
      calls.push_back(c);
      t.append();
      t.fieldPut(1, c);
      t.fieldPut(2, "M" + std::to_string(i));
    }
    t.close();
    std::shuffle(calls.begin(), calls.end(), rng);
    for (int i = 0; i < kRecords; ++i)
      seekKeys.push_back(i % 4 == 0 ? calls[std::size_t(i)].substr(0, 4) : calls[std::size_t(i)]);
  }

  // Header bytes for a plain file of n output records.
  std::string plainHeader(std::uint32_t n) const {
    std::string h(32 + 32 * outputFields().size() + 1, '\0');
    h[0] = 0x03;
    for (int i = 0; i < 4; ++i) h[std::size_t(4 + i)] = char((n >> (8 * i)) & 0xFF);
    return h;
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

// The best of three runs, measured once per process.
double floorOf(const std::string& name, const std::function<void()>& fn) {
  static std::map<std::string, double> cache;
  auto it = cache.find(name);
  if (it != cache.end()) return it->second;
  double best = 1e9;
  for (int i = 0; i < 3; ++i) best = std::min(best, seconds(fn));
  return cache[name] = best;
}

void plainWrite(const fs::path& p, const std::string& header,
                const std::vector<std::string>& records, std::size_t n) {
  std::FILE* f = std::fopen(p.string().c_str(), "wb");
  std::fwrite(header.data(), 1, header.size(), f);
  for (std::size_t i = 0; i < n; ++i) {
    const std::string& r = records[i % records.size()];
    std::fwrite(r.data(), 1, r.size(), f);
  }
  std::fputc(0x1A, f);
  std::fclose(f);
}

std::uint64_t plainRead(const fs::path& p, std::size_t headerLen, std::size_t recLen) {
  std::FILE* f = std::fopen(p.string().c_str(), "rb");
  std::vector<char> buf(std::max(headerLen, recLen));
  std::uint64_t sum = 0;
  if (std::fread(buf.data(), 1, headerLen, f) == headerLen)
    while (std::fread(buf.data(), 1, recLen, f) == recLen) sum += std::uint64_t(buf[1]);
  std::fclose(f);
  return sum;
}

void report(benchmark::State& state, double total, double floor) {
  const double per = total / double(state.iterations());
  state.counters["floor_ms"] = floor * 1e3;
  state.counters["ratio"] = per / floor;
  state.counters["records_per_s"] = double(kRecords) / per;
}

void writeOutput(const fs::path& p) {
  const auto& rows = ws().rows;
  create(p, outputFields());
  Table t;
  t.open(p, Share::Exclusive);
  for (int i = 0; i < kRecords; ++i) Workspace::append(t, rows[std::size_t(i % kVariants)]);
  t.close();
}

void BM_WriteOutput(benchmark::State& state) {
  Workspace& w = ws();
  const double floor = floorOf("write", [&] {
    plainWrite(w.dir / "plain.dbf", w.plainHeader(kRecords), w.rawRows, kRecords);
  });
  double total = 0;
  for (auto _ : state) total += seconds([&] { writeOutput(w.outputPath()); });
  report(state, total, floor);
}

void BM_ReadOutput(benchmark::State& state) {
  Workspace& w = ws();
  writeOutput(w.outputPath());
  const std::size_t headerLen = 32 + 32 * outputFields().size() + 1;
  const double floor = floorOf("read", [&] {
    benchmark::DoNotOptimize(plainRead(w.outputPath(), headerLen, std::size_t(w.recLen)));
  });
  double total = 0;
  for (auto _ : state) {
    total += seconds([&] {
      Table t;
      t.open(w.outputPath(), Share::Shared);
      std::size_t sum = 0;
      for (t.goTop(); !t.eof(); t.skip())
        for (int f = 1; f <= 20; ++f) sum += t.fieldGet(f).size();
      benchmark::DoNotOptimize(sum);
    });
  }
  report(state, total, floor);
}

void BM_BuildIndex(benchmark::State& state) {
  Workspace& w = ws();
  const double floor = floorOf("index", [&] {
    benchmark::DoNotOptimize(plainRead(w.managerPath(), 32 + 64 + 1, 31));
    std::FILE* f = std::fopen((w.dir / "plain.ntx").string().c_str(), "wb");
    const std::string entry(15 + 4, 'x');
    for (int i = 0; i < kRecords; ++i) std::fwrite(entry.data(), 1, entry.size(), f);
    std::fclose(f);
  });
  double total = 0;
  for (auto _ : state) {
    total += seconds([&] {
      Table t;
      t.open(w.managerPath(), Share::Shared, "mgr");
      t.createIndex(w.indexPath(), "mgr", "RUFZEICHEN");
      t.close();
    });
  }
  report(state, total, floor);
}

void BM_Seek(benchmark::State& state) {
  Workspace& w = ws();
  const double floor = floorOf(
      "seekfloor", [&] { benchmark::DoNotOptimize(plainRead(w.managerPath(), 32 + 64 + 1, 31)); });
  Table t;
  t.open(w.managerPath(), Share::Shared, "mgr");
  t.createIndex(w.indexPath(), "mgr", "RUFZEICHEN");
  double total = 0;
  std::size_t found = 0;
  for (auto _ : state) {
    total += seconds([&] {
      for (const std::string& k : w.seekKeys)
        if (t.seek(k)) found += t.fieldGet(2).size();
    });
  }
  benchmark::DoNotOptimize(found);
  report(state, total, floor);
}

void BM_DeleteCommit(benchmark::State& state) {
  Workspace& w = ws();
  writeOutput(w.outputPath());
  const std::size_t headerLen = 32 + 32 * outputFields().size() + 1;
  const double floor = floorOf("commit", [&] {
    benchmark::DoNotOptimize(plainRead(w.outputPath(), headerLen, std::size_t(w.recLen)));
    for (const char* name : {"plain-old.dbf", "plain-new.dbf"})
      plainWrite(w.dir / name, w.plainHeader(kRecords), w.rawRows, kRecords);
  });
  double total = 0;
  for (auto _ : state) {
    state.PauseTiming();
    writeOutput(w.outputPath());
    state.ResumeTiming();
    total += seconds([&] {
      Table t;
      t.open(w.outputPath(), Share::Exclusive);
      t.beginBatch();
      t.goTo(1);
      t.deleteRecord();
      t.pack();
      if (!t.commitBatch()) state.SkipWithError(t.error().c_str());
      t.close();
    });
  }
  report(state, total, floor);
}

BENCHMARK(BM_WriteOutput)->Name("write_output")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadOutput)->Name("read_output")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BuildIndex)->Name("build_index")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Seek)->Name("seek")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DeleteCommit)->Name("delete_commit")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
