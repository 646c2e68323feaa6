/*
 * Tests the dBase table library end to end: the file layout byte by byte, field writes by type,
 * refused field lists and malformed files, locks between tables, processes and Windows handles,
 * work areas and aliases, navigation with deletion flags and filters, pack, batches, copies in
 * index order, and the detection of other programs' writes. Most tests build a table through the
 * DbfTest fixture and then check it twice, through the Table API and through the raw bytes from
 * readBytes. Lock tests fork a child on POSIX and start the test program again on Windows, so that
 * locks are checked across processes. python3-dbf serves as an independent reader and writer.
 */
#include "dbf/dbf.h"

#include <gtest/gtest.h>

#include "dbf/dbf_fixture.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <csignal>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <sstream>
#include <thread>

namespace kovrin::dbf {
namespace {

// ---------------------------------------------------------------- formats

TEST_F(DbfTest, EveryFieldTypeRoundTripsAndTheHeaderIsTrue) {
  const fs::path p = path("types.dbf");
  const std::vector<Field> fields{{"name", 'C', 10, 0},
                                  {"AMOUNT", 'N', 8, 2},
                                  {"COUNT", 'N', 5, 0},
                                  {"DAY", 'D', 8, 0},
                                  {"OK", 'L', 1, 0}};
  std::string err;
  ASSERT_TRUE(create(p, fields, &err)) << err;
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    EXPECT_EQ(t.recCount(), 0u);
    ASSERT_TRUE(t.append());
    EXPECT_TRUE(t.fieldPut("NAME", "M\x81ller"));  // code page 437 bytes pass unchanged
    // Two decimals in width 8: 14.074 is stored as 14.07, right-aligned.
    EXPECT_TRUE(t.putNumber(2, 14.074));
    EXPECT_TRUE(t.putNumber(3, -42));
    EXPECT_TRUE(t.putDate(4, Date{2023, 1, 15}));
    EXPECT_TRUE(t.putLogical(5, true));
    ASSERT_TRUE(t.append());  // stays blank
    ASSERT_TRUE(t.close());
  }
  const Bytes b = readBytes(p);
  // One deletion-flag byte plus the five widths: 1 + 10 + 8 + 5 + 8 + 1 = 33.
  const std::uint32_t recLen = 1 + 10 + 8 + 5 + 8 + 1;
  // The 32-byte file header, one 32-byte descriptor per field and the 0x0D terminator: 32 + 160 +
  // 1 = 193.
  const std::uint32_t headerLen = 32 + 5 * 32 + 1;
  // Header, two records and the trailing 0x1A end-of-file byte.
  ASSERT_EQ(b.size(), headerLen + 2 * recLen + 1);
  // 0x03 is the dBase III version byte for a table without memo.
  EXPECT_EQ((unsigned char)b[0], 0x03);
  EXPECT_EQ(le32(b, 4), 2u);
  EXPECT_EQ(le16(b, 8), headerLen);
  EXPECT_EQ(le16(b, 10), recLen);
  // Byte 29 marks the code page; python3-dbf, below, reads the same mark as cp437.
  EXPECT_EQ((unsigned char)b[29], 0x01);
  EXPECT_EQ((unsigned char)b[headerLen - 1], 0x0D);
  EXPECT_EQ((unsigned char)b.back(), 0x1A);
  // Names take 11 bytes, NUL-padded, and are stored upper-cased although the field list gave name.
  EXPECT_EQ(b.substr(32, 11), Bytes("NAME\0\0\0\0\0\0\0", 11));
  // The record byte by byte: a blank flag, the name padded to 10, 14.07 right-aligned in 8, -42
  // right-aligned in 5, the date as eight digits year-month-day, and T.
  EXPECT_EQ(b.substr(headerLen, recLen), Bytes(" M\x81ller       14.07  -4220230115T"));
  EXPECT_EQ(b.substr(headerLen + recLen, recLen), Bytes(recLen, ' '));
  // Header bytes 1 to 3 hold the last update as years since 1900, month and day; writing the table
  // stamps today's date there.
  const Date today = Date::today();
  EXPECT_EQ((unsigned char)b[1], today.year - 1900);
  EXPECT_EQ((unsigned char)b[2], today.month);
  EXPECT_EQ((unsigned char)b[3], today.day);

  Table t;
  ASSERT_TRUE(t.open(p));
  ASSERT_EQ(t.fieldCount(), 5);
  EXPECT_EQ(t.fields()[0].name, "NAME");
  EXPECT_EQ(t.fields()[1].type, 'N');
  EXPECT_EQ(t.fields()[1].width, 8);
  EXPECT_EQ(t.fields()[1].decimals, 2);
  EXPECT_EQ(t.lastUpdate(), today);
  EXPECT_EQ(t.fieldGet(1), "M\x81ller    ");
  EXPECT_EQ(std::get<std::string>(t.value(1)), "M\x81ller    ");
  // The value reads back the stored 14.07, not the 14.074 that was put.
  EXPECT_DOUBLE_EQ(std::get<double>(t.value(2)), 14.07);
  EXPECT_DOUBLE_EQ(std::get<double>(t.value("count")), -42);
  EXPECT_EQ(std::get<Date>(t.value(4)), (Date{2023, 1, 15}));
  EXPECT_TRUE(std::get<bool>(t.value(5)));
  t.skip();
  EXPECT_EQ(t.recNo(), 2u);
  // A blank record reads as spaces, zero, an empty date and false.
  EXPECT_EQ(t.fieldGet(1), std::string(10, ' '));
  EXPECT_DOUBLE_EQ(std::get<double>(t.value(2)), 0);
  EXPECT_TRUE(std::get<Date>(t.value(4)).empty());
  EXPECT_FALSE(std::get<bool>(t.value(5)));
}

TEST_F(DbfTest, FieldWritesFollowTheFieldType) {
  const fs::path p = path("put.dbf");
  // N of width 6 with one decimal holds at most 9999.9, so 123456 overflows and is stored as six
  // stars.
  ASSERT_TRUE(create(p, {{"T", 'C', 5, 0}, {"N", 'N', 6, 1}, {"D", 'D', 8, 0}, {"L", 'L', 1, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  ASSERT_TRUE(t.append());
  // The cases run in order on one record, so a refused write is judged against what the case
  // before it left, as with the date 2024-02-29 and the logical x.
  struct Case {
    int pos;
    std::string in;
    bool ok;
    std::string stored;
  } cases[] = {
      {1, "abcdefgh", true, "abcde"},
      {1, "ab", true, "ab   "},
      {2, "100", true, " 100.0"},
      {2, "  14.07xyz", true, "  14.1"},
      {2, "-0.04", true, "   0.0"},
      {2, "text", true, "   0.0"},
      {2, "", true, "      "},
      {2, "123456", false, "******"},
      {3, "20240229", true, "20240229"},
      {3, "", true, "        "},
      {3, "2024-02-29", false, "        "},  // refused, the field keeps its value
      {4, "y", true, "T"},
      {4, "n", true, "F"},
      {4, "x", false, "F"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(t.fieldPut(c.pos, c.in), c.ok) << c.in;
    EXPECT_EQ(t.fieldGet(c.pos), c.stored) << c.in;
  }
  EXPECT_FALSE(t.putNumber(3, 1)) << "a number into a date field";
  // Month 13 is no date, so putDate refuses it just as putNumber refuses the date field's type.
  EXPECT_FALSE(t.putDate(3, Date{2024, 13, 1}));
  EXPECT_FALSE(t.fieldPut(9, "x"));
  // Record 2 does not exist, so goTo lands at end of file, where a read gives a blank field of
  // full width.
  t.goTo(2);
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.fieldPut(1, "x")) << "no record at end of file";
  EXPECT_EQ(t.fieldGet(1), "     ");
}

TEST_F(DbfTest, CreateRefusesBadFieldLists) {
  // Each list breaks one rule: no fields; an empty, eleven-character, digit-led or blank-holding
  // name; a width out of range for C, N, D or L; decimals too close to the width; the type M; a
  // name repeated in another case; and a record over the length limit.
  const std::vector<std::vector<Field>> bad{
      {},
      {{"", 'C', 5, 0}},
      {{"ELEVENCHARS", 'C', 5, 0}},
      {{"1ST", 'C', 5, 0}},
      {{"A B", 'C', 5, 0}},
      {{"A", 'C', 0, 0}},
      {{"A", 'C', 255, 0}},
      {{"A", 'N', 21, 0}},
      {{"A", 'N', 5, 4}},
      {{"A", 'D', 6, 0}},
      {{"A", 'L', 2, 0}},
      {{"A", 'M', 10, 0}},
      {{"A", 'C', 5, 0}, {"a", 'C', 5, 0}},
      std::vector<Field>(17, Field{"X", 'C', 250, 0}),
  };
  for (std::size_t i = 0; i < bad.size(); ++i) {
    std::vector<Field> f = bad[i];
    // The seventeen fields get distinct names, so that only their total length, 17 × 250 + 1 =
    // 4251 bytes, breaks the rules.
    if (f.size() == 17)
      for (std::size_t k = 0; k < f.size(); ++k) f[k].name = "F" + std::to_string(k);
    std::string err;
    EXPECT_FALSE(create(path("bad.dbf"), f, &err)) << i;
    EXPECT_FALSE(err.empty()) << i;
    // A refused list must leave no file behind, not even an empty one.
    EXPECT_FALSE(fs::exists(path("bad.dbf"))) << i;
  }
}

TEST_F(DbfTest, CreateReplacesAnExistingFileAndLeavesItClosed) {
  const fs::path p = makeTable("m.dbf", {{"A", "1"}, {"B", "2"}});
  // The existing two-record table is replaced by an empty one-field table.
  ASSERT_TRUE(create(p, {{"X", 'C', 3, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive)) << "create left no lock behind";
  EXPECT_EQ(t.recCount(), 0u);
  EXPECT_EQ(t.fieldCount(), 1);
}

// The files we write open in Debian's independent dBase reader.
TEST_F(DbfTest, PythonDbfReadsWhatWeWrite) {
#ifdef _WIN32
  GTEST_SKIP() << "runs Debian's python3-dbf, which a Windows program cannot start";
#endif
  // A missing module fails the test rather than skipping it, so a machine without python3-dbf
  // cannot pass it unchecked.
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
  // The blank in the file name exercises the quoting of the shell command below.
  const fs::path p = path("for python.dbf");
  ASSERT_TRUE(create(p, {{"callsign", 'C', 25, 0},
                         {"freq", 'N', 13, 2},
                         {"txpwr", 'N', 6, 1},
                         {"qsoday", 'D', 8, 0},
                         {"sent", 'L', 1, 0}}));
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    ASSERT_TRUE(t.append());
    t.fieldPut(1, "DL1ABC");
    t.putNumber(2, 14.074);
    t.putNumber(3, 100);
    t.putDate(4, Date{2023, 1, 15});
    t.putLogical(5, true);
    ASSERT_TRUE(t.append());
    t.fieldPut(1,
               "\x81"
               "ber");  // code page 437 u-umlaut
    // Record 2 leaves txpwr and qsoday unset; python3-dbf reads those blank fields as None.
    t.putNumber(2, -7.5);
    t.putLogical(5, false);
    // The flag comes out as the last column, True for record 2 only.
    ASSERT_TRUE(t.deleteRecord());
    ASSERT_TRUE(t.close());
  }
  const fs::path script = path("read.py");
  writeBytes(script,
             "import dbf, sys\n"
             "t = dbf.Table(sys.argv[1]); t.open()\n"
             "print(len(t), '|'.join(t.field_names), t.codepage.name)\n"
             "for r in t:\n"
             "    v = [r[i] for i in range(len(t.field_names))]\n"
             "    print(repr(v[0].rstrip()), v[1], v[2], v[3], v[4], dbf.is_deleted(r))\n"
             "t.close()\n");
  const std::string cmd = "/usr/bin/python3 '" + script.string() + "' '" + p.string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  ASSERT_EQ(pclose(pipe), 0) << out;
  // 14.074 comes back as the stored 14.07, and the 0x81 byte is decoded through cp437 and printed
  // as UTF-8.
  EXPECT_EQ(out,
            "2 callsign|freq|txpwr|qsoday|sent cp437\n"
            "'DL1ABC' 14.07 100.0 2023-01-15 True False\n"
            "'\xC3\xBC"
            "ber' -7.5 None None False True\n");
}

// ---------------------------------------------------------------- bad files

struct BadFile {
  // Shown in the trace, to tell the cases apart.
  const char* what;
  Bytes bytes;
  const char* reason;  // part of the error text
};

// Builds a 32-byte file header: the version byte, a fixed last-update stamp in bytes 1 to 3, the
// record count little-endian in bytes 4 to 7, the header length in 8 and 9 and the record length
// in 10 and 11, the rest zero.
Bytes header(unsigned char version, std::uint32_t count, std::uint32_t headerLen,
             std::uint32_t recLen) {
  Bytes h(32, '\0');
  h[0] = char(version);
  h[1] = 123;
  h[2] = 4;
  h[3] = 5;
  for (int i = 0; i < 4; ++i) h[4 + i] = char((count >> (8 * i)) & 0xFF);
  h[8] = char(headerLen & 0xFF);
  h[9] = char(headerLen >> 8);
  h[10] = char(recLen & 0xFF);
  h[11] = char(recLen >> 8);
  return h;
}

// Builds a 32-byte field descriptor: the name NUL-padded and cut at 11 bytes, the type at 11, the
// width at 16 and the decimals at 17.
Bytes descriptor(const std::string& name, char type, int width, int dec = 0) {
  Bytes d(32, '\0');
  std::memcpy(d.data(), name.data(), std::min<std::size_t>(name.size(), 11));
  d[11] = type;
  d[16] = char(width);
  d[17] = char(dec);
  return d;
}

// A well-formed one-field table: C(5), n records.
Bytes goodFile(std::uint32_t count, std::uint32_t stored) {
  // Header length 65 = 32 + one descriptor + the terminator; record length 6 = the flag + C(5).
  // count may claim more records than are stored.
  Bytes b = header(0x03, count, 65, 6) + descriptor("NAME", 'C', 5) + "\r";
  for (std::uint32_t i = 0; i < stored; ++i) b += " ABCDE";
  return b + "\x1A";
}

// Each file breaks one check, and reason is a word the error text must contain.
std::vector<BadFile> badFiles() {
  std::vector<BadFile> v;
  v.push_back({"empty file", "", "too short"});
  v.push_back({"ten bytes", Bytes(10, '\x03'), "too short"});
  // 200 bytes of x fail on the version byte before any length is looked at.
  v.push_back({"plain text", std::string(200, 'x'), "version"});
  v.push_back(
      {"version byte 0x02", header(0x02, 0, 65, 6) + descriptor("A", 'C', 5) + "\r", "version"});
  // A header length of 40 cannot hold even one descriptor and the terminator.
  v.push_back({"header length below one field",
               header(0x03, 0, 40, 6) + descriptor("A", 'C', 5) + "\r", "header length"});
  v.push_back({"header longer than the file",
               header(0x03, 0, 4000, 6) + descriptor("A", 'C', 5) + "\r", "header length"});
  // A header length of 97 fits two descriptors, but the byte after them is X, not 0x0D.
  v.push_back({"descriptors without terminator",
               header(0x03, 0, 97, 6) + descriptor("A", 'C', 5) + descriptor("B", 'C', 5) + "X",
               "terminator"});
  // The header claims 65 bytes and gets them, but byte 64 is A, not 0x0D.
  v.push_back({"truncated descriptors", header(0x03, 0, 65, 6) + Bytes(33, 'A'), "terminator"});
  // The header says 9 bytes per record, while the flag plus C(5) makes 6.
  v.push_back({"record length disagrees",
               header(0x03, 1, 65, 9) + descriptor("A", 'C', 5) + "\r" + Bytes(9, ' '),
               "disagrees"});
  v.push_back({"record length over the limit",
               header(0x03, 0, 65, 5000) + descriptor("A", 'C', 5) + "\r", "record length"});
  v.push_back({"record length zero", header(0x03, 0, 65, 0) + descriptor("A", 'C', 5) + "\r",
               "record length"});
  v.push_back(
      {"field width zero", header(0x03, 0, 65, 1) + descriptor("A", 'C', 0) + "\r", "width 0"});
  // A numeric width of 60 lies beyond what the reader accepts for N.
  v.push_back({"numeric field of width 60",
               header(0x03, 0, 65, 61) + descriptor("A", 'N', 60) + "\r", "impossible"});
  v.push_back({"date of width 5", header(0x03, 0, 65, 6) + descriptor("A", 'D', 5) + "\r",
               "date of width"});
  v.push_back(
      {"field without a name", header(0x03, 0, 65, 6) + descriptor("", 'C', 5) + "\r", "no name"});
  // The terminator comes straight after the file header, so no descriptor is read.
  v.push_back({"no fields", header(0x03, 0, 65, 6) + "\r" + Bytes(32, ' '), "no fields"});
  return v;
}

TEST_F(DbfTest, BadFilesAreRefusedClearlyAndLeftUnchanged) {
  for (const BadFile& c : badFiles()) {
    SCOPED_TRACE(c.what);
    const fs::path p = path("bad.dbf");
    writeBytes(p, c.bytes);
    // Both share modes, each through use() into work area 1, must fail in the same way.
    for (Share share : {Share::Shared, Share::Exclusive}) {
      select(1);
      EXPECT_FALSE(use(p, "mgr", share));
      Table& t = area();
      EXPECT_FALSE(t.isOpen());
      EXPECT_NE(t.error().find(c.reason), std::string::npos) << t.error();
      EXPECT_NE(t.error().find("bad.dbf"), std::string::npos) << t.error();
      EXPECT_EQ(t.recCount(), 0u);
      EXPECT_EQ(t.fieldCount(), 0);
      // The failed open leaves a closed, empty table: no records or fields, at end of file,
      // refusing appends, and its alias not registered.
      EXPECT_TRUE(t.eof());
      EXPECT_FALSE(t.append());
      EXPECT_EQ(byAlias("mgr"), nullptr);
    }
    // Neither attempt may repair or otherwise touch the bad file.
    EXPECT_EQ(readBytes(p), c.bytes);
  }
}

TEST_F(DbfTest, MissingFilesAndFoldersFailWithAReason) {
  Table t;
  EXPECT_FALSE(t.open(path("none.dbf")));
  EXPECT_NE(t.error().find("none.dbf"), std::string::npos);
  // The temporary folder itself exists but must be refused as not a regular file.
  EXPECT_FALSE(t.open(m_dir));
  EXPECT_NE(t.error().find("not a regular file"), std::string::npos) << t.error();
}

TEST_F(DbfTest, ACountBeyondTheFileReadsWhatIsThere) {
  const fs::path p = path("short.dbf");
  // The header claims 1000 records but only three are stored.
  const Bytes b = goodFile(1000, 3);
  writeBytes(p, b);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    // The count follows the records actually present, not the header's claim.
    EXPECT_EQ(t.recCount(), 3u);
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"ABCDE", "ABCDE", "ABCDE"}));
    ASSERT_TRUE(t.close());
  }
  EXPECT_EQ(readBytes(p), b) << "reading never writes";
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    // The append becomes record 4, right after the three stored records, not after the claimed
    // 1000.
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.close());
  }
  const Bytes after = readBytes(p);
  EXPECT_EQ(le32(after, 4), 4u) << "the header count is true again";
}

TEST_F(DbfTest, LastUpdateIsWrittenOnlyWhenTheTableChanged) {
  const fs::path p = path("date.dbf");
  const Bytes b = goodFile(2, 2);  // dated 2023-04-05
  writeBytes(p, b);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    EXPECT_EQ(t.lastUpdate(), (Date{2023, 4, 5}));
    // Only reads: closing must leave every byte, the date stamp included, as it was.
    t.goTo(2);
    EXPECT_EQ(t.fieldGet(1), "ABCDE");
  }
  EXPECT_EQ(readBytes(p), b);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    t.goTo(2);
    // A change stamps today's date at close and overwrites record 2 in place, so the size stays
    // the same.
    ASSERT_TRUE(t.fieldPut(1, "XY"));
  }
  const Bytes after = readBytes(p);
  const Date today = Date::today();
  EXPECT_EQ((unsigned char)after[1], today.year - 1900);
  EXPECT_EQ((unsigned char)after[2], today.month);
  EXPECT_EQ((unsigned char)after[3], today.day);
  // Record 2 starts at 65 + 6: its flag, then XY padded to five.
  EXPECT_EQ(after.substr(65 + 6, 6), " XY   ");
  EXPECT_EQ(after.size(), b.size());
}

// ---------------------------------------------------------------- locks

TEST_F(DbfTest, ExclusiveOpenKeepsOtherOpenersOut) {
  const fs::path p = makeTable("lock.dbf", {{"A", "1"}});
  const Bytes before = readBytes(p);
  {
    Table a, b;
    // While a holds the file exclusively, b fails in both modes and create is refused, so the
    // bytes stay as before.
    ASSERT_TRUE(a.open(p, Share::Exclusive));
    EXPECT_FALSE(b.open(p, Share::Shared));
    EXPECT_NE(b.error().find("in use"), std::string::npos) << b.error();
    EXPECT_FALSE(b.open(p, Share::Exclusive));
    EXPECT_EQ(b.recCount(), 0u);
    std::string err;
    EXPECT_FALSE(create(p, {{"X", 'C', 1, 0}}, &err)) << "create must not truncate a held file";
    EXPECT_NE(err.find("in use"), std::string::npos) << err;
  }
  EXPECT_EQ(readBytes(p), before);
  {
    Table a, b, c;
    // Shared opens can coexist; the exclusive open succeeds only after both have closed.
    ASSERT_TRUE(a.open(p, Share::Shared));
    EXPECT_TRUE(b.open(p, Share::Shared, "B")) << b.error();
    EXPECT_FALSE(c.open(p, Share::Exclusive));
    b.close();
    a.close();
    EXPECT_TRUE(c.open(p, Share::Exclusive)) << c.error();
  }
}

// Another process is kept out as well. On Windows the test program starts
// itself again with this test alone, and the copy tries to open the table.
TEST_F(DbfTest, ExclusiveOpenKeepsAnotherProcessOut) {
#ifdef _WIN32
  // In the restarted child this variable holds the table's path, and its presence is what makes
  // the run the child.
  const wchar_t* kChildVar = L"KOVRIN_DBF_CHILD_OPEN";
  wchar_t childPath[32768];
  if (GetEnvironmentVariableW(kChildVar, childPath, 32768) > 0) {
    Table c;
    const bool opened = c.open(fs::path(childPath), Share::Shared);
    c.close();
    std::error_code ec;
    fs::remove_all(m_dir, ec);
    // _Exit skips gtest's report and the fixture's TearDown, so the child removes its own
    // temporary folder first; it exits 1 if it could open the table, 0 if kept out.
    std::_Exit(opened ? 1 : 0);
  }
#endif
  const fs::path p = makeTable("lock.dbf", {{"A", "1"}});
  Table a;
  ASSERT_TRUE(a.open(p, Share::Exclusive));
#ifdef _WIN32
  wchar_t exe[32768];
  ASSERT_GT(GetModuleFileNameW(nullptr, exe, 32768), 0u);
  // The child runs only this test.
  std::wstring cmd =
      L"\"" + std::wstring(exe) + L"\" --gtest_filter=DbfTest.ExclusiveOpenKeepsAnotherProcessOut";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  // An inheritable handle to NUL becomes the child's standard handles, keeping its gtest output
  // out of the parent's.
  HANDLE nul = CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                           OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(nul, INVALID_HANDLE_VALUE);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = si.hStdOutput = si.hStdError = nul;
  PROCESS_INFORMATION pi{};
  // Set only around CreateProcessW, so that the child's environment carries it, and cleared again
  // so that the parent never sees it.
  ASSERT_TRUE(SetEnvironmentVariableW(kChildVar, p.c_str()));
  const bool started =
      CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
  SetEnvironmentVariableW(kChildVar, nullptr);
  CloseHandle(nul);
  ASSERT_TRUE(started) << GetLastError();
  EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
  // Starts at 2, so a failed exit-code read cannot look like success.
  DWORD status = 2;
  GetExitCodeProcess(pi.hProcess, &status);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  EXPECT_EQ(status, 0u) << "the child could open it";
#else
  // On POSIX a forked child tries the shared open directly while the parent holds the exclusive
  // one.
  const pid_t child = fork();
  if (child == 0) {
    Table c;
    // _exit skips the atexit handlers and destructors the child inherited from the parent's gtest
    // run.
    _exit(c.open(p, Share::Shared) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the child could open it";
#endif
}

// Any Windows program that opens the file with the usual share flags meets
// the table's share mode, and the table meets the other program's.
TEST_F(DbfTest, WindowsHandlesMeetTheTablesShareMode) {
#ifndef _WIN32
  GTEST_SKIP() << "Windows share modes; the flock and fcntl locks are checked above";
#else
  const fs::path p = makeTable("share.dbf", {{"A", "1"}});
  const Bytes before = readBytes(p);
  constexpr DWORD kReadWrite = GENERIC_READ | GENERIC_WRITE;
  constexpr DWORD kShareBoth = FILE_SHARE_READ | FILE_SHARE_WRITE;
  // Opens the file with CreateFileW, keeps GetLastError's code when that fails, and closes the
  // handle at the end of its scope.
  struct Handle {
    HANDLE h;
    DWORD code;
    Handle(const fs::path& p, DWORD access, DWORD share)
        : h(CreateFileW(p.c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                        nullptr)),
          code(h == INVALID_HANDLE_VALUE ? GetLastError() : ERROR_SUCCESS) {}
    ~Handle() {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
    }
  };

  // Another handle while the table is open.
  struct Later {
    // The table's share mode, then the access and share flags the second handle asks for, and the
    // error expected.
    Share table;
    DWORD access, share, expected;
  } later[] = {
      {Share::Exclusive, GENERIC_READ, kShareBoth, ERROR_SHARING_VIOLATION},
      {Share::Exclusive, kReadWrite, kShareBoth, ERROR_SHARING_VIOLATION},
      {Share::Shared, GENERIC_READ, kShareBoth, ERROR_SUCCESS},
      {Share::Shared, kReadWrite, kShareBoth, ERROR_SUCCESS},
      // The shared table may write, so a handle that keeps writers out is refused.
      {Share::Shared, GENERIC_READ, FILE_SHARE_READ, ERROR_SHARING_VIOLATION},
      {Share::Shared, kReadWrite, 0, ERROR_SHARING_VIOLATION},
  };
  // Each case opens a fresh table and handle, and both close at the end of the iteration.
  for (const Later& c : later) {
    SCOPED_TRACE(std::to_string(int(c.table)) + " " + std::to_string(c.access) + " " +
                 std::to_string(c.share));
    Table t;
    ASSERT_TRUE(t.open(p, c.table)) << t.error();
    Handle h(p, c.access, c.share);
    EXPECT_EQ(h.code, c.expected);
    if (h.code == ERROR_SUCCESS) {
      char buf[4] = {};
      DWORD got = 0;
      // A granted handle must really read, and the first byte is the 0x03 version.
      EXPECT_TRUE(ReadFile(h.h, buf, sizeof buf, &got, nullptr) && got == sizeof buf);
      EXPECT_EQ((unsigned char)buf[0], 0x03);
    }
  }

  // The table while another handle is open.
  struct Earlier {
    // The other handle opens first with the given share flags, then the table is tried.
    DWORD share;
    Share table;
    bool opens;
  } earlier[] = {
      {kShareBoth, Share::Shared, true},
      {kShareBoth, Share::Exclusive, false},
      {0, Share::Shared, false},
      {0, Share::Exclusive, false},
  };
  for (const Earlier& c : earlier) {
    SCOPED_TRACE(std::to_string(c.share) + " " + std::to_string(int(c.table)));
    Handle h(p, kReadWrite, c.share);
    ASSERT_EQ(h.code, DWORD(ERROR_SUCCESS));
    Table t;
    EXPECT_EQ(t.open(p, c.table), c.opens) << t.error();
    // A refused table reports in use, and create is refused too rather than truncating the held
    // file.
    if (!c.opens) {
      EXPECT_NE(t.error().find("in use"), std::string::npos) << t.error();
      std::string err;
      EXPECT_FALSE(create(p, {{"X", 'C', 1, 0}}, &err)) << "create must not truncate a held file";
      EXPECT_NE(err.find("in use"), std::string::npos) << err;
    } else {
      EXPECT_EQ(t.recCount(), 1u);
    }
  }
  // No case may have changed the table's bytes.
  EXPECT_EQ(readBytes(p), before);
#endif
}

// ---------------------------------------------------------------- areas

TEST_F(DbfTest, WorkAreasHoldTablesUnderAliases) {
  const fs::path mgr = makeTable("mgr table.dbf", {{"DL1ABC", "DJ2XY"}});
  const fs::path out = makeTable("Qsl.dbf", {{"K1ZZ", ""}, {"K2ZZ", ""}});
  // select(n) returns the number of the area it selected.
  EXPECT_EQ(select(2), 2);
  ASSERT_TRUE(use(mgr, "mgr", Share::Shared));
  EXPECT_EQ(select(1), 1);
  // An empty alias takes the file name's stem in upper case: Qsl.dbf gives QSL.
  ASSERT_TRUE(use(out, {}, Share::Exclusive));
  EXPECT_EQ(area().alias(), "QSL");
  // Aliases are matched regardless of case.
  ASSERT_NE(byAlias("qsl"), nullptr);
  EXPECT_EQ(byAlias("MGR")->fieldGet("MANAGER"), "DJ2XY          ");
  EXPECT_EQ(area(2).recCount(), 1u);
  EXPECT_EQ(select("mgr"), 2);
  EXPECT_EQ(selected(), 2);
  // An unknown alias returns 0 and keeps the current selection.
  EXPECT_EQ(select("none"), 0);
  EXPECT_EQ(selected(), 2);

  // A new area for a third table; an alias in use is refused.
  EXPECT_FALSE(use(out, "mgr", Share::Shared, true));
  // With its last argument true, use moved to a new area, 3, before the alias clash refused the
  // open, and that area stays empty.
  EXPECT_EQ(selected(), 3);
  EXPECT_FALSE(area().isOpen());
  ASSERT_TRUE(makeTable("third.dbf", {}).string().size());
  ASSERT_TRUE(use(path("third.dbf"), "sdb", Share::Exclusive, true));
  EXPECT_EQ(selected(), 3);
  // Areas 2 and 3 are taken, so freeArea gives 4.
  EXPECT_EQ(freeArea(), 4);
  EXPECT_EQ(area(0).recCount(), 0u);

  // A failed open empties the area it was tried in.
  select(2);
  // Reusing area 2 for a missing file closes mgr there first, so its alias is freed.
  EXPECT_FALSE(use(path("missing.dbf"), "mgr", Share::Shared));
  EXPECT_FALSE(area(2).isOpen());
  EXPECT_EQ(byAlias("mgr"), nullptr);
  EXPECT_EQ(area(2).fieldCount(), 0);
  closeAll();
  EXPECT_EQ(freeArea(), 1);
}

// UTF-8 names (u8 literals), so that Windows gets the real letters as well.
TEST_F(DbfTest, PathsWithBlanksUmlautsAndLongNamesWork) {
  const std::string longName(180, 'x');
  // A folder name with blanks and umlauts, and a 180-character component beneath it.
  const fs::path dir = m_dir / u8"Ordner mit Leerzeichen \u00e4\u00f6\u00fc" / longName;
  fs::create_directories(dir);
  const fs::path p = dir / u8"M\u00fcller Tabelle.dbf";
  ASSERT_TRUE(create(p, {{"A", 'C', 3, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
  // Only the ASCII letters are upper-cased; the two UTF-8 bytes of ü are kept as they are.
  EXPECT_EQ(t.alias(), "M\xC3\xBCLLER TABELLE") << "the alias is the name in UTF-8";
  ASSERT_TRUE(t.append());
  t.fieldPut(1, "abc");
  ASSERT_TRUE(t.copyTo(dir / u8"Kopie \u00df.dbf")) << t.error();
  t.close();
  ASSERT_TRUE(t.open(dir / u8"Kopie \u00df.dbf"));
  EXPECT_EQ(t.fieldGet(1), "abc");
  EXPECT_FALSE(t.open(dir / u8"Gr\u00fc\u00dfe.dbf"));
  const std::string shown = std::string("Gr\xC3\xBC\xC3\x9F") + "e.dbf";
  EXPECT_NE(t.error().find(shown), std::string::npos) << "errors name the file in UTF-8";
}

// ---------------------------------------------------------------- navigation

TEST_F(DbfTest, SkipGoTopAndEndOfFileFollowFlagsAndFilter) {
  const fs::path p = makeTable("nav.dbf", {{"A", ""}, {"B", ""}, {"C", ""}, {"D", ""}, {"E", ""}});
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  t.goTo(1);
  t.deleteRecord();
  t.goTo(4);
  t.deleteRecord();
  EXPECT_TRUE(t.deleted());
  // Without hiding, the flagged A and D still show.
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"A", "B", "C", "D", "E"}));
  t.setHideDeleted(true);
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"B", "C", "E"}));
  EXPECT_EQ(t.recNo(), 6u) << "end of file is one past the last record";
  t.skip(-1);
  EXPECT_EQ(t.recNo(), 5u);
  t.skip(-2);
  EXPECT_EQ(t.recNo(), 2u);
  t.skip(-1);
  // Record 1 is flagged and hidden, so skipping back from 2 sets bof.
  EXPECT_TRUE(t.bof());
  EXPECT_EQ(t.recNo(), 2u) << "stays on the first visible record";
  t.goBottom();
  EXPECT_EQ(t.recNo(), 5u);
  t.skip(5);
  EXPECT_TRUE(t.eof());
  t.goTo(4);
  EXPECT_EQ(t.recNo(), 4u) << "goTo reaches a flagged record";
  // From the flagged 4, skip moves on to the next visible record, 5.
  t.skip();
  EXPECT_EQ(t.recNo(), 5u);

  // The filter sees raw records; field(1)[0] is the first byte of the padded value.
  t.setFilter([](const Record& r) { return r.field(1)[0] != 'C'; });
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"B", "E"}));
  t.setHideDeleted(false);
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"A", "B", "D", "E"}));
  // The records the current flags and filter let through: A, B, D and E are 1, 2, 4 and 5.
  EXPECT_EQ(t.visibleRecNos(), (std::vector<std::uint32_t>{1, 2, 4, 5}));
  t.clearFilter();
  t.goTo(3);
  ASSERT_TRUE(t.recall() && t.goTo(1) && t.recall());
  EXPECT_FALSE(t.deleted());

  t.setHideDeleted(true);
  t.goTo(4);
  t.deleteRecord();
  for (std::uint32_t r : {1u, 2u, 3u, 5u}) {
    t.goTo(r);
    t.deleteRecord();
  }
  // With every record flagged and hidden, goTop finds nothing, and bof and eof both hold.
  t.goTop();
  EXPECT_TRUE(t.eof());
  EXPECT_TRUE(t.bof());
}

// Hiding flagged records belongs to one table: another table, a work area
// and the same table once closed and opened again show them all.
TEST_F(DbfTest, HidingFlaggedRecordsIsOneTablesOwnUntilItCloses) {
  const fs::path p = makeTable("hide.dbf", {{"A", ""}, {"B", ""}, {"C", ""}});
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    ASSERT_TRUE(t.goTo(2) && t.deleteRecord() && t.close());
  }
  Table hiding, other;
  ASSERT_TRUE(hiding.open(p, Share::Shared, "H"));
  ASSERT_TRUE(other.open(p, Share::Shared, "O"));
  // select(0) picks a free area, and use() opens a third view of the same file there.
  ASSERT_TRUE(select(0) > 0 && use(p, "AREA", Share::Shared));
  EXPECT_FALSE(hiding.hideDeleted()) << "off for a newly opened table";
  hiding.setHideDeleted(true);
  EXPECT_TRUE(hiding.hideDeleted());
  EXPECT_EQ(column(hiding, 1), (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(hiding.visibleRecNos(), (std::vector<std::uint32_t>{1, 3}));
  for (Table* t : {&other, &area()}) {
    EXPECT_FALSE(t->hideDeleted());
    EXPECT_EQ(column(*t, 1), (std::vector<std::string>{"A", "B", "C"}));
  }
  ASSERT_TRUE(hiding.close());
  // Closing turns hiding off, so the reopened table shows the flagged B again.
  EXPECT_FALSE(hiding.hideDeleted());
  ASSERT_TRUE(hiding.open(p, Share::Shared, "H"));
  EXPECT_EQ(column(hiding, 1), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(DbfTest, AnEmptyTableIsAtEndOfFile) {
  Table t;
  ASSERT_TRUE(t.open(makeTable("empty.dbf", {}), Share::Exclusive));
  EXPECT_TRUE(t.eof());
  // An empty table sits on record 1, one past its zero records.
  EXPECT_EQ(t.recNo(), 1u);
  t.skip(1);
  t.skip(-1);
  EXPECT_TRUE(t.eof());
  // At end of file there is no record to flag.
  EXPECT_FALSE(t.deleteRecord());
  EXPECT_FALSE(t.deleted());
  ASSERT_TRUE(t.append());
  EXPECT_EQ(t.recNo(), 1u);
  EXPECT_FALSE(t.eof());
}

TEST_F(DbfTest, EvaluateVisitsVisibleRecordsWhereTheConditionHolds) {
  Table t;
  ASSERT_TRUE(t.open(makeTable("ev.dbf", {{"qsl via x", ""}, {"", ""}, {"bureau", ""}, {"b", ""}}),
                     Share::Exclusive));
  t.goTo(4);
  t.deleteRecord();
  t.setHideDeleted(true);
  // evaluate runs the action on each visible record where the condition holds, returns how many,
  // and ends at end of file. The blank record 2 fails the condition and the flagged 4 is hidden,
  // so only records 1 and 3 are upper-cased and n is 2.
  const std::uint32_t n = t.evaluate(
      [](Table& tb) {
        std::string s = tb.fieldGet(1);
        for (char& c : s) c = char(std::toupper((unsigned char)c));
        tb.fieldPut(1, s);
        tb.append();  // appends are not visited
      },
      [](const Record& r) { return trimmed(std::string(r.field(1))) != ""; });
  EXPECT_EQ(n, 2u);
  EXPECT_TRUE(t.eof());
  t.setHideDeleted(false);
  // Each of the two visits appended one blank record, so two follow b.
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"QSL VIA X", "", "BUREAU", "b", "", ""}));
}

// ---------------------------------------------------------------- pack

TEST_F(DbfTest, PackRemovesFlaggedRecordsAndRenumbers) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 10; ++i) rows.push_back({"R" + std::to_string(i), ""});
  const fs::path p = makeTable("pack.dbf", rows);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Shared));
    EXPECT_FALSE(t.pack()) << "pack needs the table to itself";
    // Calling open on the already open table reopens it, this time exclusively.
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    for (std::uint32_t r : {2u, 5u, 10u}) {
      t.goTo(r);
      t.deleteRecord();
    }
    // A descending index on the callsign, which pack must rebuild for the new record numbers.
    ASSERT_TRUE(t.createIndex({}, "x", "RUFZEICHEN", true));
    ASSERT_TRUE(t.pack()) << t.error();
    EXPECT_EQ(t.recCount(), 7u);
    EXPECT_EQ(t.recNo(), 7u) << "top of the descending order (R9)";
    EXPECT_EQ(column(t, 1), (std::vector<std::string>{"R9", "R8", "R7", "R6", "R4", "R3", "R1"}));
    t.clearOrder();
    t.goTo(5);
    EXPECT_EQ(trimmed(t.fieldGet(1)), "R7");
    t.goTo(8);
    EXPECT_TRUE(t.eof());
  }
  const Bytes b = readBytes(p);
  // Header 97 = 32 + 2 × 32 + 1; record 31 = 1 + 15 + 15; seven records and the 0x1A byte.
  EXPECT_EQ(b.size(), 97 + 7 * 31 + 1);
  EXPECT_EQ(le32(b, 4), 7u);
  EXPECT_EQ((unsigned char)b.back(), 0x1A);
  Table t;
  ASSERT_TRUE(t.open(p));
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"R1", "R3", "R4", "R6", "R7", "R8", "R9"}));
}

TEST_F(DbfTest, ABatchReachesTheFileWholeAtItsCommitOrNotAtAll) {
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 6; ++i) rows.push_back({"R" + std::to_string(i), "M" + std::to_string(i)});
  const fs::path p = makeTable("batch.dbf", rows);
  const Bytes before = readBytes(p);
#ifndef _WIN32
  // A mode other than the usual default, which the commit must keep.
  fs::permissions(p, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
  // While the table is held exclusively Windows lets nobody read it, so
  // there the file's size and time of last change stand for its bytes.
  [[maybe_unused]] const auto beforeTime = fs::last_write_time(p);
  // Compares bytes on POSIX, and on Windows the size and the time of last change.
  const auto unchanged = [&] {
#ifdef _WIN32
    return fs::file_size(p) == before.size() && fs::last_write_time(p) == beforeTime;
#else
    return readBytes(p) == before;
#endif
  };
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  ASSERT_TRUE(t.beginBatch()) << t.error();
  t.goTo(2);
  ASSERT_TRUE(t.fieldPut(1, "CHANGED"));
  ASSERT_TRUE(t.deleteRecord());
  // A flag, a field, an append and a raw write, all of which must stay out of the file.
  ASSERT_TRUE(t.append());
  ASSERT_TRUE(t.fieldPutRaw(2, "RAW"));
  ASSERT_TRUE(t.flush());
  EXPECT_TRUE(unchanged()) << "nothing reaches the file before the commit";
  // Cancelling drops every pending change, the append included, so the count is back at 6.
  t.cancelBatch();
  EXPECT_EQ(t.recCount(), 6u);
  t.goTo(2);
  EXPECT_EQ(trimmed(t.fieldGet(1)), "R2") << "a cancelled batch reads as the file";
  EXPECT_FALSE(t.deleted());

  ASSERT_TRUE(t.beginBatch());
  t.goTo(3);
  ASSERT_TRUE(t.deleteRecord());
  // pack is allowed inside a batch, and it, the append and the new field stay pending until the
  // commit.
  ASSERT_TRUE(t.pack());
  ASSERT_TRUE(t.append());
  ASSERT_TRUE(t.fieldPut(1, "NEW"));
  EXPECT_TRUE(unchanged());
  ASSERT_TRUE(t.commitBatch()) << t.error();
  EXPECT_FALSE(fs::exists(Table::journalPath(p))) << "the journal goes once the table is written";
#ifndef _WIN32
  EXPECT_EQ(fs::status(p).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read)
      << "the table keeps its permissions";
#endif

  // The hold is kept across the rename: nobody else gets in.
  Table other;
  // The exclusive hold lasts past the commit, in this process and, on POSIX, against a forked
  // child.
  EXPECT_FALSE(other.open(p, Share::Shared));
#ifndef _WIN32
  const pid_t child = fork();
  if (child == 0) {
    Table c;
    _exit(c.open(p, Share::Shared) ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "another process got in";
#endif
  // Later writes go to the new file.
  t.goTo(1);
  // This write after the commit must reach the committed file.
  ASSERT_TRUE(t.fieldPut(2, "AFTER"));
  ASSERT_TRUE(t.close());
  ASSERT_TRUE(t.open(p));
  // R3 was packed away, NEW is the appended sixth record, and AFTER replaced M1.
  EXPECT_EQ(column(t, 1), (std::vector<std::string>{"R1", "R2", "R4", "R5", "R6", "NEW"}));
  EXPECT_EQ(column(t, 2), (std::vector<std::string>{"AFTER", "M2", "M4", "M5", "M6", ""}));
  const Bytes b = readBytes(p);
  EXPECT_EQ(le32(b, 4), 6u);
  EXPECT_EQ(b.size(), 97 + 6 * 31 + 1);
  EXPECT_EQ((unsigned char)b.back(), 0x1A);

  Table shared;
  // t is closed first, so that the shared open can succeed.
  t.close();
  ASSERT_TRUE(shared.open(p, Share::Shared));
  EXPECT_FALSE(shared.beginBatch()) << "a batch needs the table to itself";
}

#ifndef _WIN32
// A pack in a child process that is killed at a moment of its work, or whose
// disk fills up, leaves the table as it was or as the pack makes it: never
// anything in between.
TEST_F(DbfTest, AKilledOrStarvedPackLeavesTheOldOrTheNewTable) {
  // 60000 records of 76 bytes make about 4.5 MB, so that a pack takes long enough for kills to
  // land inside it.
  constexpr int kRows = 60000;
  const fs::path p = path("big.dbf");
  auto build = [&] {
    std::string err;
    ASSERT_TRUE(create(p, {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 60, 0}}, &err)) << err;
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    for (int i = 1; i <= kRows; ++i) {
      ASSERT_TRUE(t.append());
      t.fieldPut(1, "C" + std::to_string(i));
      t.fieldPut(2, "M" + std::to_string(i));
      // Every third record is flagged, so a finished pack leaves 40000.
      if (i % 3 == 0) t.deleteRecord();
    }
    ASSERT_TRUE(t.close());
  };
  // Old: every record; new: those not divisible by three.
  auto check = [&](const std::string& when) {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << when << ": " << t.error();
    const std::uint32_t n = t.recCount();
    ASSERT_TRUE(n == kRows || n == kRows - kRows / 3) << when << ": " << n << " records";
    const bool packed = n != kRows;
    int expect = 0;
    std::uint32_t seen = 0;
    for (t.goTop(); !t.eof(); t.skip(), ++seen) {
      // Steps expect to the next record number, skipping multiples of three once packed: 1, 2, 4,
      // 5, 7.
      do ++expect;
      while (packed && expect % 3 == 0);
      ASSERT_EQ(trimmed(t.fieldGet(1)), "C" + std::to_string(expect)) << when;
      ASSERT_EQ(trimmed(t.fieldGet(2)), "M" + std::to_string(expect)) << when;
      // In the old table only multiples of three carry the flag; in the packed one none do.
      ASSERT_EQ(t.deleted(), !packed && expect % 3 == 0) << when;
    }
    ASSERT_EQ(seen, n);
  };
  auto packInChild = [&](long fileSizeLimit) {
    const pid_t child = fork();
    if (child == 0) {
      // With SIGXFSZ ignored, a write past the limit fails with an error that pack must report,
      // instead of killing the child.
      if (fileSizeLimit > 0) {
        signal(SIGXFSZ, SIG_IGN);
        rlimit lim{rlim_t(fileSizeLimit), rlim_t(fileSizeLimit)};
        setrlimit(RLIMIT_FSIZE, &lim);
      }
      Table t;
      // Exit 2 if the open fails, 1 if the pack fails, 0 when it succeeds.
      if (!t.open(p, Share::Exclusive)) _exit(2);
      _exit(t.pack() ? 0 : 1);
    }
    return child;
  };

  // How long a whole pack takes here, to spread the kills over it.
  build();
  auto t0 = std::chrono::steady_clock::now();
  int status = 0;
  pid_t c = packInChild(0);
  ASSERT_EQ(waitpid(c, &status, 0), c);
  const auto full =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0)
          .count();
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  check("after a whole pack");
  // The temporary opens and closes the packed table, showing the child's pack left no lock on it.
  ASSERT_EQ(Table().open(p) ? 0 : 1, 0);

  std::mt19937 rng(12);
  for (int round = 0; round < 12; ++round) {
    build();
    c = packInChild(0);
    // A random delay from zero up to the measured length of a whole pack.
    std::this_thread::sleep_for(std::chrono::microseconds(rng() % std::uint32_t(full + 1)));
    kill(c, SIGKILL);
    ASSERT_EQ(waitpid(c, &status, 0), c);
    check("killed in round " + std::to_string(round));
  }

  // A full disk: the journal cannot be written whole.
  build();
  const Bytes before = readBytes(p);
  // The child may write at most half the table's size, so its writes fail part-way.
  c = packInChild(long(before.size() / 2));
  ASSERT_EQ(waitpid(c, &status, 0), c);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1) << "the pack must report its failure";
  // A failed pack leaves the table byte for byte as before.
  EXPECT_EQ(readBytes(p), before);
  EXPECT_FALSE(fs::exists(Table::journalPath(p))) << "the half-written journal is removed";
}
#endif

// ---------------------------------------------------------------- copy

// The update run's sort: route, or fifteen Z for a blank route, then callsign.
TEST_F(DbfTest, CopyWritesTheControllingOrderWithFlags) {
  const fs::path p = path("out.dbf");
  ASSERT_TRUE(create(p, {{"callsign", 'C', 25, 0}, {"qslvia", 'C', 15, 0}}));
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  const std::pair<const char*, const char*> rows[] = {
      {"K1ZZ", ""}, {"DL1ABC", "DL2XYZ"}, {"AA1A", ""}, {"W1AW", "\xE9X"}, {"DL9A", "DL2XYZ"}};
  for (const auto& [call, via] : rows) {
    t.append();
    t.fieldPut(1, call);
    t.fieldPut(2, via);
  }
  t.goTo(3);
  t.deleteRecord();
  // fieldPos finds a name regardless of case.
  const int route = t.fieldPos("qslvia"), call = t.fieldPos("CALLSIGN");
  // The key is the padded route, or fifteen Z, followed by the padded callsign, so records with
  // equal routes sort by callsign.
  ASSERT_TRUE(t.createIndex(path("kovrin.ntx"), "srt", [&](const Record& r) {
    std::string v(r.field(route));
    if (trimmed(v).empty()) v = std::string(15, 'Z');
    return v + std::string(r.field(call));
  }));
  // The copy is written in the index order, and the table is left at end of file.
  ASSERT_TRUE(t.copyTo(path("tmp.dbf"))) << t.error();
  EXPECT_TRUE(t.eof());
  EXPECT_FALSE(t.copyTo(p)) << "never onto itself";
  t.setHideDeleted(true);
  // With hiding on, the flagged AA1A stays out of this copy.
  ASSERT_TRUE(t.copyTo(path("visible.dbf")));
  t.setHideDeleted(false);
  t.close();

  Table c;
  ASSERT_TRUE(c.open(path("tmp.dbf"), Share::Exclusive));
  ASSERT_EQ(c.fieldCount(), 2);
  EXPECT_EQ(c.fields()[0].name, "CALLSIGN");
  EXPECT_EQ(c.fields()[1].width, 15);
  EXPECT_EQ(c.recCount(), 5u);
  EXPECT_EQ(column(c, 1), (std::vector<std::string>{"DL1ABC", "DL9A", "AA1A", "K1ZZ", "W1AW"}));
  c.goTo(3);
  // Record 3 of the sorted copy is AA1A, the record flagged in the source.
  EXPECT_TRUE(c.deleted()) << "flags travel with their records";
  ASSERT_TRUE(c.open(path("visible.dbf")));
  EXPECT_EQ(column(c, 1), (std::vector<std::string>{"DL1ABC", "DL9A", "K1ZZ", "W1AW"}));
}

// ---------------------------------------------------------------- flags

TEST_F(DbfTest, FlaggedRecordsAreFoundInTheFileAndInUnwrittenChanges) {
  std::vector<std::pair<std::string, std::string>> rows;
  // 20000 records, with flags at both ends and on two neighbours in the middle.
  for (int i = 1; i <= 20000; ++i) rows.push_back({"R" + std::to_string(i), ""});
  const fs::path p = makeTable("flags.dbf", rows);
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  for (std::uint32_t r : {1u, 2048u, 2049u, 19999u, 20000u}) {
    t.goTo(r);
    t.deleteRecord();
  }
  ASSERT_TRUE(t.flush());
  ASSERT_TRUE(t.close());
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  // After the reopen the flags come from the file alone.
  EXPECT_EQ(t.flaggedRecNos(), (std::vector<std::uint32_t>{1, 2048, 2049, 19999, 20000}));
  // Changes still in memory count, the file's flags elsewhere too.
  t.goTo(2048);
  t.recall();
  t.goTo(7);
  t.deleteRecord();
  ASSERT_TRUE(t.append());
  t.deleteRecord();
  // Pending changes count over the file's flags: 2048 recalled, 7 and the new 20001 flagged.
  EXPECT_EQ(t.flaggedRecNos(), (std::vector<std::uint32_t>{1, 7, 2049, 19999, 20000, 20001}));
  ASSERT_TRUE(t.beginBatch());
  t.goTo(3);
  t.deleteRecord();
  EXPECT_EQ(t.flaggedRecNos(), (std::vector<std::uint32_t>{1, 3, 7, 2049, 19999, 20000, 20001}));
  t.cancelBatch();
  // Cancelling drops the batch's flag on 3, leaving the six from before.
  EXPECT_EQ(t.flaggedRecNos()->size(), 6u);
}

// ---------------------------------------------------------------- other writers

// Another program writes the open table in place (same file, past our
// advisory lock): whatever this table then writes out, a field, a mark at
// close, an append, a batch, is refused, nothing of its cached state
// reaches the file, not at close either, and the file stays the other
// program's byte for byte.
TEST_F(DbfTest, ATableAnotherProgramChangedInPlaceIsNeverWrittenOver) {
  // Ten records here; the other program's table has two more, and other
  // managers.
  std::vector<std::pair<std::string, std::string>> rows, twelveRows;
  for (int i = 0; i < 12; ++i) {
    char call[16], mgr[16], other[16];
    std::snprintf(call, sizeof call, "CALL%03d", i);
    std::snprintf(mgr, sizeof mgr, "MGR%03d", i);
    // The twelve-record table has managers two numbers on, so its records differ from the ten
    // here.
    std::snprintf(other, sizeof other, "MGR%03d", i + 2);
    if (i < 10) rows.emplace_back(call, mgr);
    twelveRows.emplace_back(call, other);
  }
  const fs::path twelve = makeTable("twelve.dbf", twelveRows);
  struct Other {
    const char* what;
    std::function<void(const fs::path&)> change;
  };
  const Other others[] = {
      {"a table of 12 records copied over it",
       [&](const fs::path& p) { writeBytes(p, readBytes(twelve)); }},
      {"a record appended, the header's count one up",
       [](const fs::path& p) {
         Bytes b = readBytes(p);
         // Reads header length, record length and count from the file, cuts it where the records
         // end and appends one record there with a new 0x1A.
         const std::uint32_t hl = le16(b, 8), rl = le16(b, 10), n = le32(b, 4);
         Bytes rec(rl, ' ');
         rec.replace(1, 7, "NEWCALL");
         b.resize(hl + std::size_t(n) * rl);
         b += rec + '\x1A';
         // Only the low count byte is raised; ten plus one fits in it.
         b[4] = char(n + 1);
         writeBytes(p, b);
       }},
      {"cut short to 2 records",
       [](const fs::path& p) {
         Bytes b = readBytes(p);
         const std::uint32_t hl = le16(b, 8), rl = le16(b, 10);
         b.resize(hl + 2u * rl);
         // All four count bytes give 2, and the end byte is put back after the cut.
         b[4] = 2, b[5] = b[6] = b[7] = 0;
         writeBytes(p, b + '\x1A');
       }},
      {"an older copy of the same size put back with its own time",
       [](const fs::path& p) {
         Bytes b = readBytes(p);
         const std::uint32_t hl = le16(b, 8), rl = le16(b, 10);
         // Record 5's callsign is replaced, keeping the size, then the write time is set 30 hours
         // back so that neither size nor time shows the change.
         b.replace(hl + 4u * rl + 1, 7, "OLDCALL");
         writeBytes(p, b);
         fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(30));
       }},
  };
  struct Write {
    const char* what;
    std::function<bool(Table&)> run;
    bool exclusive = false;  // a batch needs the table held alone
  };
  // Each write returns true only if all its steps succeed, so the test expects false.
  const Write writes[] = {
      {"a field, flushed",
       [](Table& t) {
         t.goTo(5);
         return t.fieldPut(1, "EDITED") && t.flush();
       }},
      {"a mark, at close",
       [](Table& t) {
         t.goTo(6);
         return t.deleteRecord() && t.close();
       }},
      {"an append, at close",
       [](Table& t) { return t.append() && t.fieldPut(1, "APPENDED") && t.close(); }},
      {"a delete in a batch, committed",
       [](Table& t) {
         if (!t.beginBatch()) return false;
         t.goTo(2);
         t.deleteRecord();
         return t.pack() && t.commitBatch();
       },
       true},
  };
  const Share shares[] = {
#ifndef _WIN32
      Share::Exclusive,  // Windows' share mode keeps every other writer out
#endif
      Share::Shared,
  };
  // Every outside change crossed with every write, in both share modes, except a batch on a shared
  // table.
  for (const Share share : shares)
    for (const Other& o : others)
      for (const Write& w : writes) {
        if (w.exclusive && share == Share::Shared) continue;
        SCOPED_TRACE(std::string(o.what) + "; then " + w.what +
                     (share == Share::Shared ? ", shared" : ", exclusive"));
        const fs::path p = makeTable("ten.dbf", rows);
        Table t;
        ASSERT_TRUE(t.open(p, share)) << t.error();
        // Reading field 2 of every record loads all ten records into the table's memory before the
        // file changes.
        EXPECT_EQ(column(t, 2).size(), 10u);  // the records now in the cache
        o.change(p);
        const Bytes theirs = readBytes(p);
        // Each write must fail, with an error naming the outside change and the path.
        EXPECT_FALSE(w.run(t));
        EXPECT_NE(t.error().find("was changed by another program"), std::string::npos) << t.error();
        EXPECT_NE(t.error().find(p.string()), std::string::npos) << t.error();
        // What it still holds stays out of the file at close as well.
        t.close();
        // Close must not write the held state either; the file stays as the other program left it,
        // and no journal remains.
        EXPECT_TRUE(readBytes(p) == theirs);
        EXPECT_FALSE(fs::exists(Table::journalPath(p)));
      }
}

// python3-dbf appends to the table open here and changes its record 1;
// the edit made here then is refused, and python3-dbf reads its own work.
TEST_F(DbfTest, PythonDbfsWorkOnTheOpenTableIsKept) {
#ifdef _WIN32
  GTEST_SKIP() << "runs Debian's python3-dbf, which a Windows program cannot start";
#else
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 10; ++i) rows.emplace_back("CALL" + std::to_string(i), "MGR");
  const fs::path p = makeTable("open.dbf", rows);
  const fs::path change = path("change.py"), list = path("list.py");
  writeBytes(change,
             "import dbf, sys\n"
             "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
             "t.append(('NEWCALL', 'NEWMGR'))\n"
             "with t[0] as r: r.rufzeichen = 'FIRST'\n"
             "t.close()\n");
  writeBytes(list,
             "import dbf, sys\n"
             "t = dbf.Table(sys.argv[1]); t.open()\n"
             "print(len(t), ' '.join(r.rufzeichen.strip() for r in t))\n"
             "t.close()\n");
  Table t;
  // Held exclusively here, yet python3-dbf opens the file for writing and changes it.
  ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
  EXPECT_EQ(column(t, 1).size(), 10u);
  int status = 0;
  const std::string out = runPython(change, {p}, &status);
  ASSERT_EQ(status, 0) << out;
  const Bytes theirs = readBytes(p);
  t.goTo(3);
  // The edit is accepted into memory; the flush then finds the file changed and refuses.
  EXPECT_TRUE(t.fieldPut(1, "EDITED"));
  EXPECT_FALSE(t.flush());
  EXPECT_NE(t.error().find("was changed by another program"), std::string::npos) << t.error();
  // Close fails as well and writes nothing.
  EXPECT_FALSE(t.close());
  EXPECT_TRUE(readBytes(p) == theirs);
  // python3-dbf sees its eleven records with FIRST and NEWCALL, and no EDITED.
  EXPECT_EQ(runPython(list, {p}, &status),
            "11 FIRST CALL2 CALL3 CALL4 CALL5 CALL6 CALL7 CALL8 CALL9 CALL10 NEWCALL\n");
  EXPECT_EQ(status, 0);
#endif
}

#ifndef _WIN32
// ---------------------------------------------------------------- rewriting in place

namespace {

// The named entries of a POSIX ACL as the kernel keeps it: user::rw-,
// user 65534 r--, group::r--, mask r--, other ---.
std::string aclBlob() {
  // Builds the raw value of the system.posix_acl_access attribute: a 32-bit version, then for each
  // entry a 16-bit tag, a 16-bit permission and a 32-bit id, all little-endian.
  std::string b;
  auto u32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
  };
  auto entry = [&](std::uint16_t tag, std::uint16_t perm, std::uint32_t id) {
    b += char(tag & 0xFF);
    b += char(tag >> 8);
    b += char(perm & 0xFF);
    b += char(perm >> 8);
    u32(id);
  };
  u32(2);  // version
  entry(0x01, 6, 0xFFFFFFFF);
  entry(0x02, 4, 65534);
  entry(0x04, 4, 0xFFFFFFFF);
  entry(0x10, 4, 0xFFFFFFFF);
  entry(0x20, 0, 0xFFFFFFFF);
  return b;
}

std::string aclOf(const fs::path& p) {
  char buf[256];
  // The raw attribute value, or empty if the file has none or it does not fit in 256 bytes.
  const ssize_t n = getxattr(p.c_str(), "system.posix_acl_access", buf, sizeof buf);
  return n < 0 ? std::string() : std::string(buf, std::size_t(n));
}

}  // namespace

// Insert (append and rewrite), delete (pack) and a pack of all flagged
// records, each through a symbolic link and through one of two hard links:
// the file itself changes, the link stays a link, the hard links stay
// together, and owner, group, mode and ACL are kept.
TEST_F(DbfTest, BatchesRewriteTheFileItselfKeepingLinksOwnerModeAndAcl) {
  struct Case {
    const char* what;
    std::function<void(Table&)> change;
    std::vector<std::string> after;
  };
  const Case cases[] = {
      {"insert",
       [](Table& t) {
         // As the browser inserts before record 2: every record from there
         // moves one on.
         ASSERT_TRUE(t.append());
         // Shifts records 2 to 4 one on, copying from the end backwards so that each is read
         // before it is overwritten; record 2 is then blanked.
         for (std::uint32_t r = 5; r >= 3; --r) {
           t.goTo(r - 1);
           const std::string v = t.fieldGet(1);
           t.goTo(r);
           t.fieldPutRaw(1, v);
         }
         t.goTo(2);
         t.putBlank(1);
       },
       {"R1", "", "R2", "R3", "R4"}},
      {"delete",
       [](Table& t) {
         // Record 1 is already flagged, so packing with 3 flagged leaves R2 and R4.
         t.goTo(3);
         t.deleteRecord();
         ASSERT_TRUE(t.pack());
       },
       {"R2", "R4"}},
      {"pack", [](Table& t) { ASSERT_TRUE(t.pack()); }, {"R2", "R3", "R4"}},
  };
  // Only root can give the file another owner; otherwise owner and group are just checked
  // unchanged.
  const bool root = geteuid() == 0;
  for (const Case& c : cases) {
    for (const bool viaSymlink : {true, false}) {
      SCOPED_TRACE(std::string(c.what) + (viaSymlink ? " through a symlink" : " hard-linked"));
      // A fresh folder for each case, since the previous case rewrote the table.
      fs::remove_all(m_dir);
      fs::create_directories(m_dir / "data");
      const fs::path real =
          makeTable("data/mgr.dbf", {{"R1", ""}, {"R2", ""}, {"R3", ""}, {"R4", ""}});
      {
        Table t;
        ASSERT_TRUE(t.open(real, Share::Exclusive));
        t.goTo(1);
        // Record 1 is flagged before every case, so every pack removes it too.
        t.deleteRecord();
      }
      const fs::path other = path(viaSymlink ? "link.dbf" : "data/hard.dbf");
      if (viaSymlink)
        fs::create_symlink(real, other);
      else
        fs::create_hard_link(real, other);
      // Mode 0640 and an ACL with a named user, which the commit must keep.
      ASSERT_EQ(chmod(real.c_str(), 0640), 0);
      const std::string acl = aclBlob();
      ASSERT_EQ(setxattr(real.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0)
          << "the test folder's file system keeps no ACLs: " << std::strerror(errno);
      if (root) {
        ASSERT_EQ(chown(real.c_str(), 65534, 65534), 0);
      }
      struct stat before {};
      ASSERT_EQ(stat(real.c_str(), &before), 0);
      const std::string aclBefore = aclOf(real);

      {
        Table t;
        ASSERT_TRUE(t.open(viaSymlink ? other : real, Share::Exclusive)) << t.error();
        ASSERT_TRUE(t.beginBatch());
        c.change(t);
        ASSERT_TRUE(t.commitBatch()) << t.error();
        ASSERT_TRUE(t.close());
      }
      struct stat after {};
      ASSERT_EQ(stat(real.c_str(), &after), 0);
      // The same inode and link count show the rewrite happened inside the existing file.
      EXPECT_EQ(after.st_ino, before.st_ino) << "the same file";
      EXPECT_EQ(after.st_nlink, before.st_nlink);
      EXPECT_EQ(after.st_mode, before.st_mode);
      EXPECT_EQ(after.st_uid, before.st_uid);
      EXPECT_EQ(after.st_gid, before.st_gid);
      EXPECT_EQ(aclOf(real), aclBefore);
      if (viaSymlink) {
        EXPECT_TRUE(fs::is_symlink(other));
      }
      // Both names must show the new contents, so they still refer to one file.
      for (const fs::path& name : {real, other}) {
        Table t;
        ASSERT_TRUE(t.open(name)) << name;
        std::vector<std::string> got;
        for (t.goTo(1); !t.eof(); t.skip()) got.push_back(trimmed(t.fieldGet(1)));
        EXPECT_EQ(got, c.after) << name;
      }
      // Only the table and its hard link may remain in data: no journal or other file.
      for (const auto& e : fs::directory_iterator(m_dir / "data"))
        EXPECT_TRUE(e.path().filename() == "mgr.dbf" || e.path().filename() == "hard.dbf")
            << "left behind: " << e.path();
    }
  }
}

#endif

}  // namespace
}  // namespace kovrin::dbf
