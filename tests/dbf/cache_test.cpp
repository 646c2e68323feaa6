// The table library's record cache: every change written back, whatever its size.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "dbf/dbf.h"
#include "dbf/dbf_fixture.h"

namespace kovrin::dbf {
namespace {

// ---------------------------------------------------------------- the record cache

// More than the record cache holds, changed out of order: every change
// reaches the file.
TEST_F(DbfTest, LargeTablesWriteBackEveryChange) {
  std::vector<Field> fields;
  for (int i = 0; i < 15; ++i) fields.push_back({"F" + std::to_string(i), 'C', 254, 0});
  fields.push_back({"NO", 'N', 10, 0});
  fields.push_back({"REST", 'C', 179, 0});
  const fs::path p = path("big.dbf");
  ASSERT_TRUE(create(p, fields)) << checkFields(fields);
  const std::uint32_t n = 2600;  // about 10 MB
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    EXPECT_EQ(t.recordLength(), kMaxRecordLength);
    for (std::uint32_t r = 1; r <= n; ++r) {
      ASSERT_TRUE(t.append());
      t.putNumber(16, r);
      t.fieldPut(1, "first " + std::to_string(r));
    }
    std::mt19937 rng(3);
    for (int k = 0; k < 400; ++k) {
      const std::uint32_t r = 1 + rng() % n;
      t.goTo(r);
      t.fieldPut(17, "changed " + std::to_string(r));
    }
    t.goTo(1);
    t.fieldPut(17, "changed 1");
  }
  Table t;
  ASSERT_TRUE(t.open(p));
  ASSERT_EQ(t.recCount(), n);
  EXPECT_EQ(fs::file_size(p), std::uintmax_t(32 + 17 * 32 + 1) + n * 4000u + 1);
  std::uint32_t changed = 0;
  for (t.goTop(); !t.eof(); t.skip()) {
    const std::uint32_t r = t.recNo();
    ASSERT_EQ(std::get<double>(t.value(16)), double(r));
    ASSERT_EQ(trimmed(t.fieldGet(1)), "first " + std::to_string(r));
    const std::string rest = trimmed(t.fieldGet(17));
    if (!rest.empty()) {
      ASSERT_EQ(rest, "changed " + std::to_string(r));
      ++changed;
    }
  }
  EXPECT_GT(changed, 300u);
}

// The update run's output table: written once from start to end, then sorted
// into a copy, with little of it in memory.
TEST_F(DbfTest, ASmallCacheWritesBackEarlyAndLosesNothing) {
  const fs::path p = path("out.dbf");
  ASSERT_TRUE(create(p, {{"TEXT", 'C', 100, 0}, {"NO", 'N', 10, 0}}));
  const std::uint32_t n = 6000;  // about 650 KB, in ten chunks and more
  // Opened shared, so that the file can be read beside the table on Windows.
  const std::size_t recLen = 111, header = 32 + 2 * 32 + 1;
  auto stored = [&](const Bytes& file, std::uint32_t r) {
    const std::size_t at = header + (r - 1) * recLen + 1;
    return at + 100 <= file.size() ? trimmed(file.substr(at, 100)) : std::string();
  };
  auto text = [](std::uint32_t r, int round) {
    return "record " + std::to_string(r) + " round " + std::to_string(round);
  };

  Table t;
  for (const std::size_t limit : {std::size_t(0), std::size_t(100000)}) {
    SCOPED_TRACE(limit);
    ASSERT_TRUE(t.open(p, Share::Shared));
    t.setCacheLimit(limit);
    for (std::uint32_t r = 1; r <= n; ++r) {
      if (limit == 0) {
        ASSERT_TRUE(t.append());
        ASSERT_TRUE(t.putNumber(2, r));
      } else {
        ASSERT_TRUE(t.goTo(r));
      }
      ASSERT_TRUE(t.fieldPut(1, text(r, limit ? 2 : 1)));
    }
    // Most of the table is in the file before any flush.
    const Bytes early = readBytes(p);
    EXPECT_EQ(stored(early, 1), text(1, limit ? 2 : 1));
    EXPECT_EQ(stored(early, n / 2), text(n / 2, limit ? 2 : 1));

    // Records read back in any order, changed ones included.
    std::mt19937 rng(7);
    std::vector<std::uint32_t> changed;
    for (int k = 0; k < 300; ++k) {
      const std::uint32_t r = 1 + rng() % n;
      ASSERT_TRUE(t.goTo(r));
      ASSERT_TRUE(t.fieldPut(1, text(r, 3)));
      changed.push_back(r);
    }
    for (int k = 0; k < 2000; ++k) {
      const std::uint32_t r = 1 + rng() % n;
      ASSERT_TRUE(t.goTo(r));
      const bool wasChanged = std::find(changed.begin(), changed.end(), r) != changed.end();
      ASSERT_EQ(trimmed(t.fieldGet(1)), text(r, wasChanged ? 3 : limit ? 2 : 1)) << r;
      ASSERT_EQ(std::get<double>(t.value(2)), double(r));
    }

    // Sorted into a copy, last record first.
    ASSERT_TRUE(t.createIndex({}, "no", "NO", true));
    ASSERT_TRUE(t.copyTo(path("sorted.dbf"))) << t.error();
    ASSERT_TRUE(t.close());
    Table c;
    ASSERT_TRUE(c.open(path("sorted.dbf")));
    ASSERT_EQ(c.recCount(), n);
    for (std::uint32_t k = 1; k <= n; k += 97) {
      c.goTo(k);
      ASSERT_EQ(std::get<double>(c.value(2)), double(n + 1 - k));
    }
  }

  // Closing ends the limit: reopened, the table keeps its changes in memory
  // until it is closed.
  ASSERT_TRUE(t.open(p, Share::Shared));
  ASSERT_TRUE(t.goTo(1));
  ASSERT_TRUE(t.fieldPut(1, "last round"));
  for (std::uint32_t r = 2; r <= n; ++r) ASSERT_TRUE(t.goTo(r) && !t.fieldGet(1).empty());
  EXPECT_NE(stored(readBytes(p), 1), "last round");
  ASSERT_TRUE(t.close());
  EXPECT_EQ(stored(readBytes(p), 1), "last round");
}

}  // namespace
}  // namespace kovrin::dbf
