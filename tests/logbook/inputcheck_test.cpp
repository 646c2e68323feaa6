// The checks of the three inputs: what each found, without any window.
#include "logbook/inputcheck.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <filesystem>

#include "dbf/dbf.h"
#include "fixtures.h"
#include "logbook/output.h"

using namespace kovrin;

namespace {

// Each test gets its own temporary folder, removed with the fixture, so file names can repeat
// across tests.
class InputCheckTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
  QString path(const QString& name) const { return m_dir.filePath(name); }

  // A second call for the same version rewrites the same file, since makeLogbook removes it first.
  QString logbook(int version) {
    const QString f = path(QString("log_v%1.SQLite").arg(version));
    test::FixtureQso q;
    q.call = "DL1ABC";
    q.qsoid = version == 1 ? "1" : "id-1";
    EXPECT_TRUE(test::makeLogbook(f, version, {q}));
    return f;
  }

  QTemporaryDir m_dir;
};

// EXPECT_STREQ counts two null pointers as equal, so null on both sides passes as "no key named".
struct Expect {
  bool ok;
  const char* failureKey;  // null: none
  const char* warningKey;
};

void expectCheck(const InputCheck& c, const Expect& e) {
  EXPECT_EQ(c.ok, e.ok);
  EXPECT_STREQ(c.failureKey, e.failureKey);
  EXPECT_STREQ(c.warningKey, e.warningKey);
}

}  // namespace

// Covers both versions, a text file and a missing file that fail as databases, a path also chosen
// for another input, and no choice at all; empty strings among the other paths don't count as the
// same file, and version stays 0 whenever the check fails.
TEST_F(InputCheckTest, LogbookFindsItsVersionOrNamesTheFailure) {
  QFile text(path("notes.SQLite"));
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("not a database at all, just some text for the check to refuse");
  text.close();
  const struct {
    QString file;
    QStringList others;
    Expect expect;
    int version;
  } cases[] = {
      {logbook(1), {}, {true, nullptr, nullptr}, 1},
      {logbook(2), {"", ""}, {true, nullptr, nullptr}, 2},
      {path("notes.SQLite"), {}, {false, "errsqlchk", nullptr}, 0},
      {path("missing.SQLite"), {}, {false, "errsqlchk", nullptr}, 0},
      {logbook(2), {path("log_v2.SQLite")}, {false, "erridentchk", nullptr}, 0},
      {"", {}, {false, nullptr, nullptr}, 0},  // nothing chosen: no box
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const InputCheck found = checkLogbookInput(c.file, c.others);
    expectCheck(found, c.expect);
    EXPECT_EQ(found.version, c.version);
  }
  // Checking a missing logbook must not create it as a side effect of trying to open it.
  EXPECT_FALSE(QFile::exists(path("missing.SQLite")));
}

// calls.dbf has a record but no MANAGER field, empty.dbf has the fields but no record; records is
// -1 where the file was never counted.
TEST_F(InputCheckTest, ManagerTableNeedsBothFieldsAndARecord) {
  ASSERT_TRUE(test::makeManagerTable(path("mgr.dbf"), {{"DL1ABC", "DL2XYZ"}}));
  ASSERT_TRUE(test::makeManagerTable(path("empty.dbf"), {}));
  {
    const std::filesystem::path file(path("calls.dbf").toStdU16String());
    ASSERT_TRUE(dbf::create(file, {{"RUFZEICHEN", 'C', 15, 0}, {"QTH", 'C', 20, 0}}));
    dbf::Table t;
    ASSERT_TRUE(t.open(file, dbf::Share::Exclusive));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.close());
  }
  const struct {
    QString file;
    QStringList others;
    Expect expect;
    long long records;
  } cases[] = {
      {path("mgr.dbf"), {}, {true, nullptr, nullptr}, 1},
      {path("empty.dbf"), {}, {false, "errmgrchk", nullptr}, 0},
      {path("calls.dbf"), {}, {false, "errmgrchk", nullptr}, 1},
      {path("missing.dbf"), {}, {false, "errmgrchk", nullptr}, -1},
      {path("mgr.dbf"), {"x", path("mgr.dbf")}, {false, "erridentchk", nullptr}, -1},
      {"", {}, {false, nullptr, nullptr}, -1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    const InputCheck found = checkManagerInput(c.file, c.others);
    expectCheck(found, c.expect);
    EXPECT_EQ(found.records, c.records);
  }
  const InputCheck mgr = checkManagerInput(path("mgr.dbf"), {});
  ASSERT_GE(mgr.fields.size(), 2u);
  EXPECT_EQ(mgr.fields[0], "RUFZEICHEN");
  EXPECT_EQ(mgr.fields[1], "MANAGER");
}

TEST_F(InputCheckTest, OutputIsLookedAtOrProvedWritable) {
  ASSERT_TRUE(createOutputTable(path("empty_out.dbf")));
  ASSERT_TRUE(test::makeManagerTable(path("full.dbf"), {{"DL1ABC", "DL2XYZ"}}));
  // Byte snapshot of full.dbf, compared at the end to show the check only read it.
  const QByteArray before = [&] {
    QFile f(path("full.dbf"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }();
  // An existing table with records passes with the erroutrec warning, while a path in a missing
  // folder fails the write probe.
  const struct {
    QString file;
    QStringList others;
    Expect expect;
  } cases[] = {
      {path("new.dbf"), {}, {true, nullptr, nullptr}},
      {path("empty_out.dbf"), {}, {true, nullptr, nullptr}},
      {path("full.dbf"), {}, {true, nullptr, "erroutrec"}},
      {path("no such folder/out.dbf"), {}, {false, "erroutchk", nullptr}},
      {path("new.dbf"), {path("new.dbf"), ""}, {false, "erridentchk", nullptr}},
      {"", {}, {false, nullptr, nullptr}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    expectCheck(checkOutputInput(c.file, c.others), c.expect);
  }
  // The probe leaves nothing behind; a table that is there is only read.
  EXPECT_FALSE(QFile::exists(path("new.dbf")));
  QFile f(path("full.dbf"));
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(checkOutputInput(path("full.dbf"), {}).records, 1);
}
