#include "logbook/records.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace kovrin;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Builds the list the way the readers do: one reference to bytes() held
// for the whole read, values appended to it and closed by endValue().
void fill(QsoList& l, const Rows& rows) {
  std::string& b = l.bytes();
  for (const auto& row : rows)
    for (const std::string& v : row) {
      b += v;
      l.endValue();
    }
}

void expectRows(const QsoList& l, const Rows& want) {
  ASSERT_EQ(l.size(), want.size());
  EXPECT_EQ(l.empty(), want.empty());
  for (size_t r = 0; r < want.size(); ++r) {
    const LogbookQso q = l[r];
    ASSERT_EQ(q.size(), l.columns());
    for (int c = 0; c < l.columns(); ++c) {
      // Compared whole: a failure names the row and column, not megabytes.
      ASSERT_TRUE(q[c] == want[r][size_t(c)])
          << "row " << r << " column " << c << ": " << q[c].size() << " bytes, want "
          << want[r][size_t(c)].size();
      ASSERT_EQ(l.value(r, c).data(), q[c].data());
    }
  }
}

// Every byte value, NUL included, in a text of n bytes that differs by seed.
std::string pattern(size_t n, unsigned seed) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = char((i * 131 + seed * 7 + i / 251) & 0xFF);
  return s;
}

// Rows of the given width whose values have the given lengths, in turn.
Rows rowsOf(int columns, size_t count, const std::vector<size_t>& lengths) {
  Rows rows(count);
  size_t k = 0;
  for (size_t r = 0; r < count; ++r)
    for (int c = 0; c < columns; ++c, ++k)
      rows[r].push_back(pattern(lengths[k % lengths.size()], unsigned(k)));
  return rows;
}

}  // namespace

TEST(QsoList, KeepsEveryValueByteForByte) {
  struct Case {
    const char* name;
    int columns;
    Rows rows;
  };
  const Case cases[] = {
      {"no rows", 16, {}},
      {"one column", 1, rowsOf(1, 1000, {0, 1, 7})},
      {"a logbook row", 17, rowsOf(17, 200, {6, 0, 3, 4, 8, 9, 6, 6, 0, 3, 3, 5, 10, 12, 3, 8, 1})},
      {"many columns", 300, rowsOf(300, 50, {0, 2, 40})},
      {"empty rows", 16, Rows(500, std::vector<std::string>(16))},
      // Row texts at the edges of the one-, two- and four-byte lengths.
      {"255-byte row", 2, rowsOf(2, 3, {200, 55})},
      {"256-byte row", 2, rowsOf(2, 3, {200, 56})},
      {"65535-byte row", 3, rowsOf(3, 3, {65535, 0, 0})},
      {"65536-byte row", 3, rowsOf(3, 3, {0, 65535, 1})},
      // About 6 MB in rows of uneven size: many rows end blocks.
      {"across blocks", 5, rowsOf(5, 20000, {1, 90, 13, 300, 0, 17, 2000})},
      {"rows of a block and more", 2,
       rowsOf(2, 6, {512 * 1024, 512 * 1024, 1024 * 1024 - 5, 3, 10, 700 * 1024})},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QsoList l(c.columns);
    fill(l, c.rows);
    EXPECT_EQ(l.columns(), c.columns);
    expectRows(l, c.rows);
  }
}

TEST(QsoList, NullValuesReadEmpty) {
  QsoList l(4);
  l.add("K1ABC");
  l.endValue();  // NULL: nothing appended
  l.add("");
  l.endValue();
  l.endValue();
  l.endValue();
  l.endValue();
  l.add("last");
  expectRows(l, {{"K1ABC", "", "", ""}, {"", "", "", "last"}});
}

TEST(QsoList, OneHugeValueAmongSmallOnes) {
  const std::string huge = pattern(6 * 1024 * 1024 + 3, 9);
  Rows rows = rowsOf(3, 4000, {5, 11, 0});
  rows[1500][1] = huge;
  QsoList l(3);
  // Appended in pieces, as a reader converting text does.
  std::string& b = l.bytes();
  for (const auto& row : rows)
    for (const std::string& v : row) {
      for (size_t at = 0; at < v.size(); at += 100000) b.append(v, at, 100000);
      l.endValue();
    }
  expectRows(l, rows);
  EXPECT_TRUE(l.value(1500, 1) == huge);
}

TEST(QsoList, DropsOnlyTheIncompleteRow) {
  // Rows of 1,000 bytes: after a few thousand of them the list takes a new
  // block; a row cut short is dropped in the middle of a block and right
  // after the change of blocks.
  const Rows rows = rowsOf(4, 3000, {250});
  QsoList l(4);
  Rows kept;
  bool droppedAfterChange = false;
  for (size_t r = 0; r < rows.size(); ++r) {
    fill(l, {rows[r]});
    kept.push_back(rows[r]);
    // In one block a row's text follows the previous one after its 9 bytes
    // of lengths.
    const auto at = [&](size_t row, int col) {
      return reinterpret_cast<std::uintptr_t>(l.value(row, col).data());
    };
    const bool changed = r > 0 && at(r, 0) != at(r - 1, 3) + l.value(r - 1, 3).size() + 9;
    if (r == 10 || (changed && !droppedAfterChange)) {
      droppedAfterChange = droppedAfterChange || changed;
      l.add("cut");
      l.bytes() += "short";
      l.endValue();
      l.bytes() += "pending";
      l.dropIncompleteRow();
    }
  }
  EXPECT_TRUE(droppedAfterChange);
  fill(l, {{"a", "b", "c", "d"}});
  kept.push_back({"a", "b", "c", "d"});
  expectRows(l, kept);

  QsoList none(2);
  none.add("only");
  none.dropIncompleteRow();
  none.add("x");
  none.add("y");
  expectRows(none, {{"x", "y"}});
}

TEST(QsoList, ClearAndReuse) {
  QsoList l(3);
  std::string& b = l.bytes();
  fill(l, rowsOf(3, 20000, {100, 7, 0}));
  l.add("half");
  l.clear();
  EXPECT_TRUE(l.empty());
  EXPECT_EQ(l.size(), 0u);
  // The reader's reference still names the list's string.
  EXPECT_EQ(&b, &l.bytes());
  const Rows again = rowsOf(3, 100, {3, 0, 9});
  fill(l, again);
  expectRows(l, again);
}

TEST(QsoList, CopiesAndMoves) {
  const Rows rows = rowsOf(16, 15000, {6, 0, 3, 40});
  QsoList a(16);
  fill(a, rows);
  a.add("pending");

  const QsoList copy(a);
  expectRows(copy, rows);

  QsoList moved(std::move(a));
  expectRows(moved, rows);
  // The incomplete row moves along and is completed in its new list.
  for (int c = 1; c < 16; ++c) moved.add("");
  EXPECT_EQ(moved.size(), rows.size() + 1);
  EXPECT_EQ(moved.value(rows.size(), 0), "pending");

  // A list moved from starts over empty and takes rows of its own.
  EXPECT_TRUE(a.empty());  // NOLINT(bugprone-use-after-move)
  a.add("x");
  EXPECT_EQ(a.size(), 0u);

  QsoList assigned(2);
  assigned.add("old");
  assigned.add("row");
  assigned = copy;
  expectRows(assigned, rows);
  assigned = QsoList(2);
  EXPECT_EQ(assigned.columns(), 2);
  EXPECT_TRUE(assigned.empty());
  expectRows(copy, rows);
}
