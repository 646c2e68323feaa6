// What the table library stores must read back: numbers by their digits,
// memo texts only where no record's block number already points.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "dbf/dbf.h"
#include "dbf/dbf_fixture.h"

namespace kovrin::dbf {
namespace {

// The table library's own fixture: a temporary folder of its own.
using ValuesTest = DbfTest;

// ---------------------------------------------------------------- numbers

TEST(NumberText, RoundsOnTheDigitsAndMarksWhatDoesNotFit) {
  struct Case {
    std::string text;
    int width, dec;
    std::string bytes;
    bool fits;
  };
  const std::string digits400(400, '7');
  const Case cases[] = {
      {"14.074", 13, 2, "        14.07", true},
      {"14.075", 13, 2, "        14.08", true},  // as written, not as a double holds it
      {"0.125", 6, 2, "  0.13", true},           // half away from zero
      {"-1.25", 6, 1, "  -1.3", true},
      {"-0.04", 6, 1, "   0.0", true},  // no "-0.0"
      {"  7.5abc", 6, 1, "   7.5", true},
      {"abc", 6, 1, "   0.0", true},
      {".5", 6, 1, "   0.5", true},
      {"9999.94", 6, 1, "9999.9", true},
      {"9999.95", 6, 1, "******", false},  // rounding makes it one wider
      {"12345678901234567890", 20, 0, "12345678901234567890", true},
      {"-1234567890123456789", 20, 0, "-1234567890123456789", true},
      {digits400, 20, 2, std::string(20, '*'), false},
      {digits400 + ".5", 8, 2, "********", false},
  };
  for (const Case& c : cases) {
    std::string b;
    EXPECT_EQ(numberField(c.text, c.width, c.dec, b), c.fits) << c.text;
    EXPECT_EQ(b, c.bytes) << c.text;
  }
  EXPECT_EQ(numberText(digits400, 0), digits400);
}

// fieldPut() goes by the digits: twenty of them are stored exactly, and a
// number of 400 digits is refused (asterisks, as dBase marks it, and false
// with the reason), never stored as 0.00.
TEST_F(ValuesTest, FieldPutStoresNumbersByTheirDigitsAndRefusesWhatDoesNotFit) {
  const fs::path p = path("num.dbf");
  ASSERT_TRUE(create(p, {{"AMOUNT", 'N', 8, 2}, {"BIG", 'N', 20, 0}}));
  struct Case {
    int pos;
    std::string text;
    bool ok;
    std::string stored;
  };
  const Case cases[] = {
      {1, std::string(400, '9'), false, "********"},
      {1, "1" + std::string(399, '0') + ".25", false, "********"},
      {1, "123456.675", false, "********"},
      {1, "12345.675", true, "12345.68"},
      {1, "0.125", true, "    0.13"},
      {1, "-0.004", true, "    0.00"},
      {2, "12345678901234567891", true, "12345678901234567891"},
      {2, "99999999999999999999", true, "99999999999999999999"},
      {2, "123456789012345678901", false, std::string(20, '*')},
  };
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    for (const Case& c : cases) {
      SCOPED_TRACE(c.text.substr(0, 30));
      ASSERT_TRUE(t.append());
      EXPECT_EQ(t.fieldPut(c.pos, c.text), c.ok);
      EXPECT_EQ(t.fieldGet(c.pos), c.stored);
      if (!c.ok) {
        EXPECT_NE(t.error().find("does not fit field"), std::string::npos) << t.error();
        EXPECT_LT(t.error().size(), 200u) << "a long number is shown by its beginning";
      }
    }
    ASSERT_TRUE(t.close());
  }
  // The file holds what was stored.
  Table t;
  ASSERT_TRUE(t.open(p));
  for (std::uint32_t r = 1; r <= std::size(cases); ++r) {
    t.goTo(r);
    EXPECT_EQ(t.fieldGet(cases[r - 1].pos), cases[r - 1].stored) << r;
  }
}

// A number no numeric field can hold is not found by a seek: cut to twenty
// digits it would find 99999999999999999999, or 0 for a tiny fraction.
TEST_F(ValuesTest, ASeekForANumberNoFieldHoldsFindsNothingAndSaysSo) {
  const fs::path p = path("seek.dbf");
  ASSERT_TRUE(create(p, {{"NAME", 'C', 4, 0}, {"BIG", 'N', 20, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  for (const auto& [name, big] : std::vector<std::pair<std::string, std::string>>{
           {"MAX", "99999999999999999999"}, {"ZERO", "0"}, {"ONE", "1"}}) {
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut(1, name) && t.fieldPut(2, big)) << t.error();
  }
  ASSERT_TRUE(t.createIndex({}, "big", "BIG")) << t.error();
  struct Case {
    std::string key;
    std::string found;  // empty: not found, with a reason
  };
  const Case cases[] = {
      {"99999999999999999999", "MAX"},
      {"000099999999999999999999", "MAX"},  // leading zeros are no digits of the number
      {"123456789012345678901", ""},
      {std::string(400, '9'), ""},
      {"0.000000000000000000001", ""},
      {"0.000000000000000000000", "ZERO"},
      {"1.00000000000000000000000", "ONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key.substr(0, 30));
    const bool found = t.seek(c.key);
    EXPECT_EQ(found, !c.found.empty());
    if (found) {
      EXPECT_EQ(t.fieldGet(1).substr(0, c.found.size()), c.found);
    } else {
      EXPECT_TRUE(t.eof());
      EXPECT_NE(t.error().find("No numeric field holds the number"), std::string::npos)
          << t.error();
    }
  }
}

// ---------------------------------------------------------------- memo texts

#ifndef _WIN32
// Runs a python3-dbf script, given as its text, on a table.
std::string runScript(const std::string& script, const fs::path& table, int* status) {
  const fs::path file = table.parent_path() / "script.py";
  writeBytes(file, script);
  return runPython(file, {table}, status);
}

// Three records as python3-dbf makes them: texts in blocks 1 and 2 of the
// memo file, the third record's empty text in block 3, the file's last
// block, which python3-dbf leaves short.
const char* const kMakeMemoTable =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); NOTE M', dbf_type='db3', codepage='cp437')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('ALPHA', 'first memo'))\n"
    "t.append(('BRAVO', 'second memo'))\n"
    "t.append(('CHARLIE', ''))\n"
    "t.close()\n";
const char* const kReadFirstMemo =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open()\n"
    "print(repr(t[0].note))\n"
    "t.close()\n";

class MemoTest : public ValuesTest {
 protected:
  void SetUp() override {
    ValuesTest::SetUp();
    if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
      GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
    int status = 0;
    const std::string out = runScript(kMakeMemoTable, table(), &status);
    ASSERT_EQ(status, 0) << out;
    ASSERT_EQ(readBytes(dbt()).size(), 3u * 512 + 2) << "four blocks";
  }
  fs::path table() const { return path("memo.dbf"); }
  fs::path dbt() const { return path("memo.dbt"); }
  // Record r's memo field made to point to a block, as another program or
  // a memo file put back from an older copy leaves it.
  void pointTo(std::uint32_t r, const std::string& block) {
    Table t;
    ASSERT_TRUE(t.open(table(), Share::Exclusive));
    t.goTo(r);
    ASSERT_TRUE(t.fieldPutRaw(2, std::string(10 - block.size(), ' ') + block));
    ASSERT_TRUE(t.close());
  }
};

// A block number at or past the end of the memo file is an error, not an
// empty text; and while one is there no text is written, since the next
// free block comes before it: with block 7, after four writes record 1's
// text would show in record 3 too. Record 3 itself may take a new text,
// which mends it.
TEST_F(MemoTest, ABlockNumberPastTheEndIsAnErrorAndNothingIsWrittenBeforeIt) {
  struct Case {
    std::string block;
    bool readable;
    std::string text;
  };
  const Case cases[] = {{"2", true, "second memo"},
                        {"3", true, ""},
                        {"4", false, ""},
                        {"7", false, ""},
                        {"4000000000", false, ""}};
  const std::string tableBefore = readBytes(table()), dbtBefore = readBytes(dbt());
  for (const Case& c : cases) {
    SCOPED_TRACE("record 3 points to block " + c.block);
    writeBytes(table(), tableBefore);
    writeBytes(dbt(), dbtBefore);
    pointTo(3, c.block);
    const std::string tableNow = readBytes(table());
    Table t;
    ASSERT_TRUE(t.open(table(), Share::Exclusive)) << t.error();
    std::string text;
    t.goTo(3);
    EXPECT_EQ(t.memo(2, text), c.readable) << t.error();
    if (c.readable) {
      EXPECT_EQ(text, c.text);
    } else {
      EXPECT_EQ(text, "");
      EXPECT_NE(t.error().find("past its end"), std::string::npos) << t.error();
      EXPECT_NE(t.error().find("block " + c.block), std::string::npos) << t.error();
    }
    t.goTo(1);
    for (int i = 1; i <= 4; ++i) {
      const bool ok = t.putMemo(2, "write " + std::to_string(i));
      EXPECT_EQ(ok, c.readable) << i;
      if (!ok) {
        EXPECT_NE(t.error().find("record 3"), std::string::npos) << t.error();
      }
    }
    t.goTo(3);
    if (!c.readable) {
      EXPECT_FALSE(t.memo(2, text)) << "still an error, not another record's text: " << text;
      ASSERT_TRUE(t.close());
      EXPECT_EQ(readBytes(dbt()), dbtBefore) << "nothing written into the memo file";
      EXPECT_EQ(readBytes(table()), tableNow);
      int status = 0;
      EXPECT_EQ(runScript(kReadFirstMemo, table(), &status), "'first memo'\n");
      EXPECT_EQ(status, 0);

      // The record that points past the end takes a new text of its own.
      ASSERT_TRUE(t.open(table(), Share::Exclusive));
      t.goTo(3);
      ASSERT_TRUE(t.putMemo(2, "mended")) << t.error();
      ASSERT_TRUE(t.memo(2, text));
      EXPECT_EQ(text, "mended");
      t.goTo(1);
      EXPECT_TRUE(t.putMemo(2, "now written")) << t.error();
    }
    ASSERT_TRUE(t.close());
  }
}

// A text that memo() would refuse to read (over 16 MB) is refused when it
// is written, and the memo file stays as it was; 16 MB itself reads back.
TEST_F(MemoTest, ATextTooLongToReadBackIsRefusedAtTheWrite) {
  const std::string before = readBytes(dbt());
  const std::size_t mb = 1024 * 1024;
  Table t;
  ASSERT_TRUE(t.open(table(), Share::Exclusive)) << t.error();
  t.goTo(1);
  for (const std::size_t n : {17 * mb, 16 * mb + 1}) {
    EXPECT_FALSE(t.putMemo(2, std::string(n, 'x'))) << n;
    EXPECT_NE(t.error().find("16 MB"), std::string::npos) << t.error();
    EXPECT_EQ(readBytes(dbt()), before);
  }
  std::string text;
  ASSERT_TRUE(t.memo(2, text));
  EXPECT_EQ(text, "first memo");
  ASSERT_TRUE(t.putMemo(2, std::string(16 * mb, 'y'))) << t.error();
  ASSERT_TRUE(t.memo(2, text)) << t.error();
  EXPECT_EQ(text.size(), 16 * mb);
  ASSERT_TRUE(t.close());
}
#endif

}  // namespace
}  // namespace kovrin::dbf
