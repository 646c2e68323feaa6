// The table library's memo texts in the dBase III memo file.

#include <gtest/gtest.h>

#include <algorithm>

#include "dbf/dbf.h"
#include "dbf/dbf_fixture.h"

namespace kovrin::dbf {
namespace {

// ---------------------------------------------------------------- memo fields

#ifndef _WIN32
// A dBase III table with a memo field (field 5) as python3-dbf makes it, and
// a script that prints its records.
const char* const kMakeMemoTable =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); NUM N(8,2); DAT D; FLAG L; NOTE M; "
    "CNT N(5,0)', dbf_type='db3', codepage='cp437')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('ALPHA', 1.5, dbf.Date(2024, 1, 2), True, 'first memo', 3))\n"
    "t.append(('BRAVO', -2.25, None, False, 'M\\u00fcller\\r\\nline two', 4))\n"
    "t.append(('CHARLIE', 0, None, None, '', 5))\n"
    "t.close()\n";
const char* const kReadMemoTable =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open()\n"
    "for r in t:\n"
    "    print(repr(r.name.rstrip()), repr(r.note), r.cnt)\n"
    "t.close()\n";

// A dBase III table with a memo field as python3-dbf makes it: the texts
// come from the .dbt, a new text is appended there, and python3-dbf reads
// the result.
TEST_F(DbfTest, MemoTextsAreReadAndWrittenTheDbaseIIIWay) {
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
  const fs::path p = path("memo.dbf"), dbt = path("memo.dbt");
  const fs::path make = path("make.py"), read = path("read.py");
  writeBytes(make, kMakeMemoTable);
  writeBytes(read, kReadMemoTable);
  int status = 0;
  ASSERT_EQ((runPython(make, {p}, &status), status), 0);
  const Bytes dbtBefore = readBytes(dbt);
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
  EXPECT_TRUE(t.memoProblem().empty()) << t.memoProblem();
  ASSERT_EQ(t.fields()[4].type, 'M');
  std::string text;
  const std::vector<std::string> memos = {"first memo",
                                          "M\x81"
                                          "ller\r\nline two",
                                          ""};
  for (std::uint32_t r = 1; r <= 3; ++r) {
    t.goTo(r);
    ASSERT_TRUE(t.memo(5, text)) << t.error();
    EXPECT_EQ(text, memos[r - 1]) << r;
  }
  EXPECT_FALSE(t.memo(1, text)) << "NAME is no memo field";

  // A new text at the next free block (4 here): the old one stays as unused
  // space, the header moves on, the field points to the new block.
  t.goTo(1);
  ASSERT_TRUE(t.putMemo(5, "hello")) << t.error();
  ASSERT_TRUE(t.memo(5, text));
  EXPECT_EQ(text, "hello");
  EXPECT_EQ(t.fieldGet(5), "         4");
  EXPECT_FALSE(t.putMemo(5, "with \x1A inside")) << "0x1A would end the text";
  ASSERT_TRUE(t.memo(5, text));
  EXPECT_EQ(text, "hello");
  t.goTo(2);
  ASSERT_TRUE(t.putMemo(5, std::string(700, 'x') + "end"));  // two blocks
  EXPECT_EQ(t.fieldGet(5), "         5");
  t.goTo(3);
  ASSERT_TRUE(t.putMemo(5, ""));
  EXPECT_EQ(t.fieldGet(5), std::string(10, ' ')) << "an empty memo has no block";
  ASSERT_TRUE(t.close());

  const Bytes d = readBytes(dbt);
  ASSERT_EQ(d.size(), 7u * 512);
  EXPECT_EQ(le32(d, 0), 7u) << "the next free block";
  EXPECT_EQ(d.substr(0, dbtBefore.size()).substr(512), dbtBefore.substr(512))
      << "the old texts stay where they were";
  EXPECT_EQ(d.substr(4 * 512, 8), "hello\x1A\x1A" + std::string(1, '\0'));
  EXPECT_EQ(d.substr(5 * 512 + 700, 5), "end\x1A\x1A");
  const std::string out = runPython(read, {p}, &status);
  EXPECT_EQ(status, 0) << out;
  EXPECT_EQ(out,
            "'ALPHA' 'hello' 3\n"
            "'BRAVO' '" +
                std::string(700, 'x') +
                "end' 4\n"
                "'CHARLIE' '' 5\n");

  // Another kind of table, or a memo file that is missing: nothing is read
  // or written, and the reason is given.
  for (const char* what : {"dBase IV", "no .dbt"}) {
    SCOPED_TRACE(what);
    const fs::path q = path(std::string(what) == "dBase IV" ? "iv.dbf" : "lone.dbf");
    fs::copy_file(p, q);
    if (q.filename() == "iv.dbf") {
      fs::copy_file(dbt, path("iv.dbt"));
      Bytes b = readBytes(q);
      b[0] = char(0x8B);
      writeBytes(q, b);
    }
    const Bytes before = readBytes(q);
    Table u;
    ASSERT_TRUE(u.open(q, Share::Exclusive)) << "the other fields still show";
    EXPECT_FALSE(u.memoProblem().empty());
    u.goTo(1);
    EXPECT_FALSE(u.memo(5, text));
    EXPECT_FALSE(u.putMemo(5, "lost"));
    EXPECT_EQ(u.error(), u.memoProblem());
    ASSERT_TRUE(u.close());
    EXPECT_EQ(readBytes(q), before);
  }
}

// A memo table reached through a symbolic link: its memo file is the one
// beside the table itself, not beside the link, whose folder has none.
TEST_F(DbfTest, ALinkedTablesMemoFileLiesBesideItsTarget) {
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> links;  // link, target
  };
  const Case cases[] = {
      {"a relative link", {{"link/mgr.dbf", "../real/mgr.dbf"}}},
      {"an absolute link", {{"link/mgr.dbf", "@real/mgr.dbf"}}},
      {"a link to a link",
       {{"hop/mgr.dbf", "../real/mgr.dbf"}, {"link/mgr.dbf", "../hop/mgr.dbf"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(m_dir);
    for (const char* d : {"real", "hop", "link"}) fs::create_directories(m_dir / d);
    const fs::path real = path("real/mgr.dbf"), make = path("make.py"), read = path("read.py");
    writeBytes(make, kMakeMemoTable);
    writeBytes(read, kReadMemoTable);
    int status = 0;
    ASSERT_EQ((runPython(make, {real}, &status), status), 0);
    for (const auto& [link, target] : c.links)
      fs::create_symlink(target[0] == '@' ? path(target.substr(1)) : fs::path(target), path(link));
    Table t;
    ASSERT_TRUE(t.open(path("link/mgr.dbf"), Share::Exclusive)) << t.error();
    EXPECT_TRUE(t.memoProblem().empty()) << t.memoProblem();
    std::string text;
    t.goTo(1);
    EXPECT_TRUE(t.memo(5, text)) << t.error();
    EXPECT_EQ(text, "first memo");
    EXPECT_TRUE(t.putMemo(5, "through the link")) << t.error();
    ASSERT_TRUE(t.close());
    for (const char* d : {"hop", "link"})
      for (const auto& e : fs::directory_iterator(m_dir / d))
        EXPECT_TRUE(fs::is_symlink(e.symlink_status())) << "made beside a link: " << e.path();
    const std::string out = runPython(read, {real}, &status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out.substr(0, out.find('\n')), "'ALPHA' 'through the link' 3");
  }
}

// A memo file whose header gives its next free block far past its end
// (damaged): a new text is not written out there, where it would make a file
// of up to 2 TB, but refused, and both files stay as they are. A next free
// block at the end of the file, or just past it, is taken.
TEST_F(DbfTest, AMemoFileWhoseHeaderPointsFarPastItsEndIsNotWritten) {
  if (std::system("/usr/bin/python3 -c 'import dbf' 2>/dev/null") != 0)
    GTEST_FAIL() << "python3-dbf is not installed (scripts/install-deps)";
  const fs::path p = path("memo.dbf"), dbt = path("memo.dbt"), make = path("make.py");
  writeBytes(make, kMakeMemoTable);
  int status = 0;
  ASSERT_EQ((runPython(make, {p}, &status), status), 0);
  const Bytes table = readBytes(p), memo = readBytes(dbt);
  const std::uint32_t blocks = std::uint32_t((memo.size() + 511) / 512);
  struct Case {
    std::uint32_t next;
    bool taken;
  };
  const Case cases[] = {
      {0, true},           {blocks, true},    {blocks + 1, true},
      {blocks + 2, false}, {1u << 24, false}, {0xFFFFFF00u, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("next free block " + std::to_string(c.next));
    writeBytes(p, table);
    Bytes m = memo;
    for (int i = 0; i < 4; ++i) m[std::size_t(i)] = char((c.next >> (8 * i)) & 0xFF);
    writeBytes(dbt, m);
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    t.goTo(1);
    const bool taken = t.putMemo(5, "new text");
    const std::string why = t.error();
    EXPECT_EQ(taken, c.taken) << why;
    std::string text;
    EXPECT_TRUE(t.memo(5, text)) << t.error();
    ASSERT_TRUE(t.close());
    const std::uintmax_t size = fs::file_size(dbt);
    if (c.taken) {
      const std::uint32_t at = std::max(c.next, blocks);
      EXPECT_EQ(text, "new text");
      EXPECT_EQ(size, std::uintmax_t(at + 1) * 512);
      EXPECT_EQ(le32(readBytes(dbt), 0), at + 1);
    } else {
      EXPECT_EQ(text, "first memo");
      EXPECT_NE(why.find("memo.dbt"), std::string::npos) << why;
      EXPECT_NE(why.find("damaged"), std::string::npos) << why;
      ASSERT_EQ(size, m.size());
      EXPECT_EQ(readBytes(dbt), m);
      EXPECT_EQ(readBytes(p), table);
    }
  }
}
#endif

}  // namespace
}  // namespace kovrin::dbf
