// The table library's orders: index, seek, numeric keys, the index file.

#include <gtest/gtest.h>

#include "dbf/dbf.h"
#include "dbf/dbf_fixture.h"

namespace kovrin::dbf {
namespace {

// ---------------------------------------------------------------- index and seek

TEST_F(DbfTest, SeekFindsTheEqualEntryFirstThenThePrefix) {
  Table t;
  ASSERT_TRUE(t.open(makeTable("seek.dbf", {{"DL1ABC", "m1"},
                                            {"DL1AB", "m2"},
                                            {"DL1ABD", "m3"},
                                            {"dl1abc", "m4"},
                                            {"K1ZZ", "m5"},
                                            {"DL1AB", "m6"},
                                            {"AB\x01", "m7"},
                                            {"AB", "m8"}}),
                     Share::Exclusive));
  const fs::path ntx = path("kovrin.ntx");
  ASSERT_TRUE(t.createIndex(ntx, "mgridx", "RUFZEICHEN")) << t.error();
  EXPECT_TRUE(fs::exists(ntx));
  EXPECT_EQ(t.orderTag(), "MGRIDX");
  struct Case {
    std::string key;
    bool found;
    std::string manager;
  } cases[] = {
      {"DL1AB", true, "m2"},    // equal entry, the lower record number first
      {"DL1A", true, "m2"},     // first entry that begins with the key
      {"DL1ABD", true, "m3"},   // equal
      {"DL1ABC ", true, "m1"},  // trailing blank still equal
      {"dl1", true, "m4"},      // letter case counts
      {"Dl1", false, ""},      {"DL2", false, ""},
      {"AB", true, "m8"},  // equal beats an earlier entry that only begins with it
      {"", true, "m7"},        {std::string(16, 'K'), false, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.seek(c.key), c.found) << c.key;
    EXPECT_EQ(t.found(), c.found) << c.key;
    EXPECT_EQ(t.eof(), !c.found) << c.key;
    if (c.found) {
      EXPECT_EQ(trimmed(t.fieldGet(2)), c.manager) << c.key;
    }
  }

  // Flagged entries are found like any other unless the table hides them.
  ASSERT_TRUE(t.seek("DL1AB"));
  t.deleteRecord();
  t.goTo(6);
  t.deleteRecord();
  EXPECT_TRUE(t.seek("DL1AB"));
  EXPECT_EQ(trimmed(t.fieldGet(2)), "m2");
  t.setHideDeleted(true);
  EXPECT_TRUE(t.seek("DL1AB"));
  EXPECT_EQ(trimmed(t.fieldGet(2)), "m1") << "first visible entry beginning with the key";
  t.setHideDeleted(false);

  // Descending: the first in index order beginning with the key.
  ASSERT_TRUE(t.createIndex(ntx, "d", "RUFZEICHEN", true));
  EXPECT_TRUE(t.seek("DL1A"));
  EXPECT_EQ(trimmed(t.fieldGet(2)), "m3");
  EXPECT_TRUE(t.seek("DL1AB"));
  EXPECT_EQ(trimmed(t.fieldGet(2)), "m2");

  EXPECT_FALSE(t.createIndex(m_dir / "no folder" / "kovrin.ntx", "x", "MANAGER"));
  EXPECT_NE(t.error().find("index file"), std::string::npos) << t.error();
  EXPECT_FALSE(t.hasOrder());
  EXPECT_FALSE(t.createIndex(ntx, "x", "NOSUCH"));

  EXPECT_TRUE(t.createIndex(ntx, "d", "RUFZEICHEN"));
  t.clearOrder();
  EXPECT_FALSE(t.seek("DL1AB")) << "no order, no seek";
  EXPECT_EQ(column(t, 2).front(), "m1") << "file order again";
}

TEST_F(DbfTest, OrderFollowsAppendsAndChangedKeys) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 0; i < 300; ++i) rows.push_back({"K" + std::to_string(1000 + i), ""});
  Table t;
  ASSERT_TRUE(t.open(makeTable("live.dbf", rows), Share::Exclusive));
  ASSERT_TRUE(t.createIndex({}, "k", "RUFZEICHEN"));
  EXPECT_EQ(t.keyCount(), 300u);

  // A few changes: each record moves to its new place.
  ASSERT_TRUE(t.seek("K1005"));
  t.fieldPut(1, "A");
  ASSERT_TRUE(t.append());
  t.fieldPut(1, "K1000X");
  t.goTop();
  EXPECT_EQ(trimmed(t.fieldGet(1)), "A");
  EXPECT_EQ(t.recNo(), 6u);
  EXPECT_EQ(t.keyNo(), 1u);
  t.skip(2);
  EXPECT_EQ(trimmed(t.fieldGet(1)), "K1000X");
  EXPECT_EQ(t.keyCount(), 301u);
  EXPECT_TRUE(t.seek("K1000X"));
  EXPECT_EQ(t.recNo(), 301u);
  t.goTo(7);
  t.skip(-1);
  EXPECT_EQ(trimmed(t.fieldGet(1)), "K1004") << "skip from a record reached by number";

  // Many changes at once: the order is sorted again as a whole.
  for (std::uint32_t r = 1; r <= 300; ++r) {
    t.goTo(r);
    t.fieldPut(1, "Z" + std::to_string(2000 - r));
  }
  const std::vector<std::string> keys = column(t, 1);
  ASSERT_EQ(keys.size(), 301u);
  EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
  EXPECT_EQ(keys.front(), "K1000X");
}

TEST_F(DbfTest, AnOrderBuiltOnAnEmptyTableTakesLaterAppends) {
  Table t;
  ASSERT_TRUE(t.open(makeTable("e.dbf", {}), Share::Exclusive));
  ASSERT_TRUE(t.createIndex({}, "k", [](const Record& r) { return std::string(r.field(2)); }));
  Table moved = std::move(t);  // the order's records still see their table
  for (const char* m : {"C", "A", "B"}) {
    ASSERT_TRUE(moved.append());
    moved.fieldPut(2, m);
  }
  EXPECT_EQ(column(moved, 2), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_TRUE(moved.seek("B"));
  EXPECT_EQ(moved.recNo(), 3u);
  EXPECT_FALSE(t.isOpen());
}

// An index file larger than the pieces it is written in comes out whole.
TEST_F(DbfTest, ALargeIndexFileIsWrittenWhole) {
  const fs::path p = path("wide.dbf");
  ASSERT_TRUE(create(p, {{"TEXT", 'C', 100, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  const std::uint32_t n = 12000;  // 104 bytes an entry: about 1.2 MB
  for (std::uint32_t r = 1; r <= n; ++r) {
    ASSERT_TRUE(t.append());
    // Descending numbers: the order is the reverse of the file.
    ASSERT_TRUE(t.fieldPut(1, std::to_string(1000000 - r) + std::string(80, 'x')));
  }
  const fs::path ntx = path("wide.ntx");
  ASSERT_TRUE(t.createIndex(ntx, "wide", "TEXT")) << t.error();
  const Bytes f = readBytes(ntx);
  const std::size_t head = 8 + 4 + 4 + 1 + 11, entry = 100 + 4;
  ASSERT_EQ(f.size(), head + n * entry);
  EXPECT_EQ(f.substr(0, 8), "KVRNTX01");
  EXPECT_EQ(le32(f, 8), 100u);
  EXPECT_EQ(le32(f, 12), n);
  for (std::uint32_t k = 0; k < n; ++k) {
    const std::size_t at = head + k * entry;
    ASSERT_EQ(le32(f, at + 100), n - k) << k;
    ASSERT_EQ(f.substr(at, 6), std::to_string(1000000 - (n - k))) << k;
  }
}

// ---------------------------------------------------------------- numeric order

// An order on a numeric field goes by value, as dBase orders a numeric key:
// negative numbers first; a blank counts as 0, which it reads as.
TEST_F(DbfTest, ANumericOrderSortsByValue) {
  const fs::path p = path("num.dbf");
  ASSERT_TRUE(create(p, {{"NAME", 'C', 4, 0}, {"VAL", 'N', 8, 2}, {"BIG", 'N', 20, 0}}));
  struct Row {
    const char* name;
    const char* val;  // as stored, right-aligned
    const char* big;
  };
  const Row rows[] = {
      {"A", "    3.00", "12345678901234567890"}, {"B", "   -5.00", "12345678901234567889"},
      {"C", "        ", "                   9"}, {"D", "    0.50", "                 -10"},
      {"E", "  -10.00", "-1234567890123456789"}, {"F", "   12.00", "                   0"},
      {"G", "    0.00", "12345678901234567891"}, {"H", "   -0.50", "                  10"},
  };
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    for (const Row& r : rows) {
      ASSERT_TRUE(t.append());
      ASSERT_TRUE(t.fieldPutRaw(1, r.name) && t.fieldPutRaw(2, r.val) && t.fieldPutRaw(3, r.big));
    }
    ASSERT_TRUE(t.close());
  }
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  struct Case {
    const char* field;
    bool desc;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"VAL", false, {"E", "B", "H", "C", "G", "D", "A", "F"}},
      {"VAL", true, {"F", "A", "D", "C", "G", "H", "B", "E"}},
      // Twenty digits keep their order exactly (a double would tie them).
      {"BIG", false, {"E", "D", "F", "C", "H", "B", "A", "G"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + (c.desc ? " descending" : ""));
    ASSERT_TRUE(t.createIndex(path("num.ntx"), "n", c.field, c.desc)) << t.error();
    EXPECT_EQ(column(t, 1), c.names);
  }
  // A changed value takes its place by value; a seek finds a value.
  ASSERT_TRUE(t.createIndex({}, "n", "VAL"));
  t.goTo(6);  // F, 12.00
  ASSERT_TRUE(t.fieldPut(2, "-20"));
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"F", "E", "B", "H", "C", "G", "D", "A"}));
  EXPECT_TRUE(t.seek("0.5"));
  EXPECT_EQ(trimmed(t.fieldGet(1)), "D");
  EXPECT_TRUE(t.seek("-10"));
  EXPECT_EQ(trimmed(t.fieldGet(1)), "E");
  EXPECT_TRUE(t.seek("0")) << "the blank and 0.00 are equal";
  EXPECT_EQ(trimmed(t.fieldGet(1)), "C");
  EXPECT_FALSE(t.seek("7"));
  // Text fields still go by their bytes.
  ASSERT_TRUE(t.createIndex({}, "t", "NAME", true));
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"H", "G", "F", "E", "D", "C", "B", "A"}));
}

}  // namespace
}  // namespace kovrin::dbf
