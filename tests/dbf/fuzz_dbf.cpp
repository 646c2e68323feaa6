// libFuzzer target for the table reader: any bytes as a table file must open
// cleanly or be refused, must never be written by reading, and a copy we
// write from it must open again with the same records. The same bytes stand
// beside it as its memo file, so that memo fields are read from them too.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "dbf/dbf.h"
#include "dbf/format.h"

namespace {

namespace fs = std::filesystem;
using namespace kovrin::dbf;

std::string readAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

const fs::path& scratch(const char* what) {
  static const fs::path dir = [] {
    fs::path d = fs::temp_directory_path() / ("kovrin-fuzz-" + std::to_string(getpid()));
    fs::create_directories(d);
    return d;
  }();
  // Every run of the suite starts fuzzer processes: leave nothing behind.
  // Registered after dir is made, so it runs before dir is destroyed.
  static const int cleanup = std::atexit([] {
    std::error_code ec;
    fs::remove_all(dir, ec);
  });
  (void)cleanup;
  static fs::path in = dir / "in.dbf", memo = dir / "in.dbt", copy = dir / "copy.dbf";
  return what[0] == 'i' ? in : what[0] == 'm' ? memo : copy;
}

void readEverything(Table& t) {
  std::string text;
  for (t.goTop(); !t.eof(); t.skip())
    for (int f = 1; f <= t.fieldCount(); ++f) {
      (void)t.value(f);
      (void)t.fieldGet(f);
      if (t.fields()[std::size_t(f - 1)].type == 'M') (void)t.memo(f, text);
    }
  (void)t.flaggedRecNos();
  t.goBottom();
  t.skip(-3);
  (void)t.keyNo();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  const fs::path& in = scratch("in");
  const fs::path& memo = scratch("memo");
  const fs::path& copy = scratch("copy");
  for (const fs::path* p : {&in, &memo}) {
    std::ofstream out(*p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
  }
  // The header reader on the bytes themselves: the open agrees with it.
  kovrin::dbf::detail::Header header;
  std::string why;
  const auto verdict = kovrin::dbf::detail::readHeader(
      [&](std::uint64_t off, void* buf, std::size_t n, std::string& e) {
        if (off > size || n > size - off) return e = "short read", false;
        std::memcpy(buf, data + off, n);
        return true;
      },
      size, header, why);
  const bool hide = size > 0 && (data[size - 1] & 1);
  std::uint32_t copied = 0;
  bool haveCopy = false;
  {
    Table t;
    const bool opened = t.open(in, Share::Shared);
    if (opened != (verdict == kovrin::dbf::detail::HeaderRead::Ok)) std::abort();
    if (opened && t.fieldCount() != int(header.fields.size())) std::abort();
    if (opened) {
      t.setHideDeleted(hide);
      readEverything(t);
      t.setFilter([](const Record& r) { return (r.recNo() % 3) != 0; });
      readEverything(t);
      t.clearFilter();
      if (t.createIndex({}, "f", t.fields()[0].name, size % 2 == 0)) {
        readEverything(t);
        t.seek(bytes.substr(0, std::min<std::size_t>(size, 4)));
        t.seek("");
      }
      if (t.createIndex({}, "k", [](const Record& r) {
            return std::string(r.field(1)) + std::string(r.field(2));
          })) {
        t.seek(bytes.substr(size / 2, 3));
      }
      copied = std::uint32_t(t.visibleRecNos().size());
      haveCopy = t.copyTo(copy);
      if (!haveCopy) std::abort();  // the scratch folder is writable
    }
  }
  if (readAll(in) != bytes || readAll(memo) != bytes) std::abort();  // reading wrote a file
  if (haveCopy) {
    Table c;
    if (!c.open(copy, Share::Exclusive) || c.recCount() != copied) std::abort();
    c.setHideDeleted(hide);
    readEverything(c);
    // Writing works on every table we wrote ourselves.
    if (!c.append() || !c.putBlank(1) || !c.deleteRecord() || !c.pack()) std::abort();
    if (c.recCount() > copied) std::abort();
    if (!c.close() || !c.open(copy)) std::abort();
  }
  return 0;
}
