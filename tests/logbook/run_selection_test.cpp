/*
 * Checks that readSelection, run on the statement buildSelection makes, returns the expected QSOs
 * from a fixture logbook, once for each logbook version (the suite runs with 1 and 2). SetUp
 * writes five QSOs with makeLogbook and opens a read-write connection, and each case compares the
 * callsigns it gets back, in order. The cases cover date bounds, the operator, the LoTW and eQSL
 * exclusions, bound parameters, text in code page 437, a locked logbook and a version mismatch.
 * One test without a database checks the MySQL form of the statement.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <set>

#include "fixtures.h"
#include "logbook/selection.h"
#include "logbook/sqlitedb.h"

using namespace kovrin;
using kovrin::test::FixtureQso;

namespace {

// Five QSOs over three weeks, two operators and every state of confirmation
// the exclusions must tell apart.
std::vector<FixtureQso> fiveQsos(int version) {
  // The arrays are read in parallel by index. The qsoid is a bare number in version 1 and "id-N"
  // in version 2.
  std::vector<FixtureQso> q(5);
  const char* calls[] = {"DL1AAA", "DL1BBB", "DL1CCC", "DL1DDD", "AA1ZZZ"};
  const char* dates[] = {"20230110", "20230115", "20230120", "20230125", "20230201"};
  const char* ops[] = {"DL0XX", "DL0YY", "DL0XX", "DL0XX", "DL0YY"};
  for (int i = 0; i < 5; ++i) {
    q[size_t(i)].call = calls[i];
    q[size_t(i)].date = dates[i];
    q[size_t(i)].op = ops[i];
    q[size_t(i)].qsoid = version == 1 ? std::to_string(i + 1) : "id-" + std::to_string(i + 1);
  }
  // Version 1 keeps received flags in their own columns; version 2 keeps them in one confirmations
  // text, built here by confirmationsJson.
  if (version == 1) {
    // 1 never confirmed (NULL), 2 LoTW received, 3 eQSL received, 4 other values
    q[1].lotwRcvd = "R";
    q[2].eqslRcvd = "R";
    q[3].lotwRcvd = "";
    q[3].eqslRcvd = "Y";
    // Only "R" counts as received, so q[3] and q[4] stay in every exclusion case below.
    q[4].lotwRcvd = "N";
  } else {
    q[0].confirmations = test::confirmationsJson(false, false, false, false);
    q[1].confirmations = test::confirmationsJson(true, true, false, false);
    q[2].confirmations = test::confirmationsJson(false, false, true, true);
    q[3].confirmations = std::nullopt;  // never confirmed at all
    // The confirmation text at position 1 does not count as contained.
    q[4].confirmations = R"(LOTW","S":"Yes","R":"Yes"})";
  }
  return q;
}

// from and to are YYYYMMDD text, where empty or blank means open. calls is sorted by callsign, so
// AA1ZZZ comes first.
struct Case {
  const char* name;
  std::string from, to, op;
  bool lotw, eqsl;
  std::vector<std::string> calls;  // in the order returned
};

}  // namespace

class SelectionTest : public ::testing::TestWithParam<int> {
 protected:
  void SetUp() override {
    path = dir.filePath("log.SQLite");
    ASSERT_TRUE(test::makeLogbook(path, GetParam(), fiveQsos(GetParam())));
    db = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
    ASSERT_TRUE(db);
  }
  // res, when given, receives the read status and code. Only the Callsign column of each row is
  // returned.
  std::vector<std::string> select(const SelectionInputs& in, SqliteReadResult* res = nullptr) {
    QsoList rows;
    const SqliteReadResult r = readSelection(*db, buildSelection(in), rows);
    if (res) *res = r;
    std::vector<std::string> calls;
    for (size_t i = 0; i < rows.size(); ++i) calls.emplace_back(rows[i][qsocol::Callsign]);
    return calls;
  }
  QTemporaryDir dir;
  QString path;
  std::unique_ptr<sqlite::Db> db;
};

TEST_P(SelectionTest, BoundsOperatorAndSwitches) {
  const int v = GetParam();
  // Example "all conditions": 20230115 to 20230131 with DL0XX leaves DL1CCC (the 20th) and DL1DDD
  // (the 25th). Excluding eQSL drops DL1CCC, which leaves DL1DDD. The "to" and "one day" cases
  // show that the upper bound includes its own day.
  const Case cases[] = {
      {"everything", "", "", "", true, true, {"AA1ZZZ", "DL1AAA", "DL1BBB", "DL1CCC", "DL1DDD"}},
      {"blank bounds are open",
       "        ",
       "        ",
       " ",
       true,
       true,
       {"AA1ZZZ", "DL1AAA", "DL1BBB", "DL1CCC", "DL1DDD"}},
      {"from", "20230115", "", "", true, true, {"AA1ZZZ", "DL1BBB", "DL1CCC", "DL1DDD"}},
      {"to", "", "20230120", "", true, true, {"DL1AAA", "DL1BBB", "DL1CCC"}},
      {"from and to", "20230115", "20230120", "", true, true, {"DL1BBB", "DL1CCC"}},
      {"one day", "20230115", "20230115", "", true, true, {"DL1BBB"}},
      {"operator", "", "", "DL0YY", true, true, {"AA1ZZZ", "DL1BBB"}},
      {"operator of one blank is none",
       "",
       "",
       " ",
       true,
       true,
       {"AA1ZZZ", "DL1AAA", "DL1BBB", "DL1CCC", "DL1DDD"}},
      {"without LoTW", "", "", "", false, true, {"AA1ZZZ", "DL1AAA", "DL1CCC", "DL1DDD"}},
      {"without eQSL", "", "", "", true, false, {"AA1ZZZ", "DL1AAA", "DL1BBB", "DL1DDD"}},
      {"without both", "", "", "", false, false, {"AA1ZZZ", "DL1AAA", "DL1DDD"}},
      {"all conditions", "20230115", "20230131", "DL0XX", false, false, {"DL1DDD"}},
      {"nothing in range", "20240101", "", "", true, true, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SelectionInputs in{v, false, c.from, c.to, c.op, c.lotw, c.eqsl};
    SqliteReadResult r;
    EXPECT_EQ(select(in, &r), c.calls);
    // An empty result must report NoRows, not Ok.
    EXPECT_EQ(r.status, c.calls.empty() ? SqliteReadResult::NoRows : SqliteReadResult::Ok);
  }
}

TEST_P(SelectionTest, StatementShape) {
  const int v = GetParam();
  SelectionInputs in{v, false, "", "", "", true, true};
  Selection s = buildSelection(in);
  EXPECT_EQ(s.sql.find("WHERE"), std::string::npos);
  EXPECT_TRUE(s.params.empty());

  // A single exclusion gives a WHERE with one condition and no AND, and still binds nothing.
  in.includeLotw = false;
  s = buildSelection(in);
  EXPECT_NE(s.sql.find("WHERE"), std::string::npos);
  EXPECT_EQ(s.sql.find(" AND "), std::string::npos);
  EXPECT_TRUE(s.params.empty());

  // Dates and the operator are bound, never written into the statement.
  in = SelectionInputs{v, false, "20230115", "20230120", "O'NEIL", true, true};
  s = buildSelection(in);
  EXPECT_EQ(s.sql.find("2023"), std::string::npos);
  EXPECT_EQ(s.sql.find("NEIL"), std::string::npos);
  // Version 2 takes its dates as YYYY-MM-DD. Version 1 takes them as given.
  const std::vector<std::string> expect =
      v == 1 ? std::vector<std::string>{"20230115", "20230120", "O'NEIL"}
             : std::vector<std::string>{"2023-01-15", "2023-01-20", "O'NEIL"};
  EXPECT_EQ(s.params, expect);
  // No QSO has operator O'NEIL, so the quote only has to bind, not match.
  EXPECT_TRUE(select(in).empty());
}

TEST_P(SelectionTest, RowsAsTextInCodePage437) {
  const int v = GetParam();
  auto q = fiveQsos(v);
  q[0].comment =
      "Gr\xC3\xBC\xC3\x9F"
      "e aus M\xC3\xBCnchen \xE2\x82\xAC";
  q[0].qslvia = std::nullopt;
  q[0].freq = "7.0125";
  // The connection is closed before makeLogbook rebuilds the file at the same path, and it is
  // opened again afterwards.
  db.reset();
  ASSERT_TRUE(test::makeLogbook(path, v, q));
  db = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(db);
  QsoList rows;
  ASSERT_EQ(
      readSelection(*db, buildSelection({v, false, "", "20230110", "", true, true}), rows).status,
      SqliteReadResult::Ok);
  ASSERT_EQ(rows.size(), 1u);
  ASSERT_EQ(rows.columns(), qsocol::count(v));
  const LogbookQso r = rows[0];
  // The last character of the comment has no code page 437 form and comes back as '?'.
  EXPECT_EQ(r[qsocol::Comment],
            "Gr\x81\xE1"
            "e aus M\x81nchen ?");
  EXPECT_EQ(r[qsocol::QslVia], "");  // NULL
  EXPECT_EQ(r[qsocol::Freq], "7.0125");
  EXPECT_EQ(r[qsocol::TxPwr], "100.0");  // a REAL column as SQLite writes it
  EXPECT_EQ(r[qsocol::qsoId(v)], v == 1 ? "1" : "id-1");
  if (v == 1)
    EXPECT_EQ(r[qsocol::TimeOnV1], "123456");
  else
    EXPECT_EQ(r[qsocol::QsoDate], "2023-01-10 12:34:56");
}

TEST_P(SelectionTest, LockedLogbookIsUnreadable) {
  auto other = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  // An exclusive transaction on a second connection blocks reads. The 50 ms busy timeout keeps the
  // failure quick.
  ASSERT_TRUE(other->exec("BEGIN EXCLUSIVE"));
  db->setBusyTimeout(50);
  SqliteReadResult r;
  EXPECT_TRUE(select({GetParam(), false, "", "", "", true, true}, &r).empty());
  EXPECT_EQ(r.status, SqliteReadResult::Unreadable);
  // The mask keeps SQLite's primary result code out of a possibly extended one.
  EXPECT_EQ(r.code & 0xFF, SQLITE_BUSY);
  other->exec("ROLLBACK");
  other.reset();
  // Once the lock is released, the same read returns all five rows.
  EXPECT_EQ(select({GetParam(), false, "", "", "", true, true}).size(), 5u);
}

TEST_P(SelectionTest, WrongVersionSelectsNothing) {
  // The statement of the other version names columns this table lacks.
  SqliteReadResult r;
  // 3 - GetParam() swaps version 1 and version 2. The mismatch reports NoRows, not Unreadable.
  EXPECT_TRUE(select({3 - GetParam(), false, "", "", "", true, true}, &r).empty());
  EXPECT_EQ(r.status, SqliteReadResult::NoRows);
}

INSTANTIATE_TEST_SUITE_P(Versions, SelectionTest, ::testing::Values(1, 2));

TEST(SelectionMySql, QuotesTheVersion1CallColumn) {
  const Selection s = buildSelection({1, true, "", "", "", true, true});
  // rfind with position 0 checks for a prefix. The version 1 call column is quoted with backticks
  // for MySQL, while the version 2 callsign column is not.
  EXPECT_EQ(s.sql.rfind("SELECT `call`,comment,", 0), 0u);
  EXPECT_NE(s.sql.find("ORDER BY `call` ASC;"), std::string::npos);
  const Selection s2 = buildSelection({2, true, "", "", "", true, true});
  EXPECT_NE(s2.sql.find("ORDER BY callsign ASC;"), std::string::npos);
}
