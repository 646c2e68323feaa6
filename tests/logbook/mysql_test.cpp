// The MySQL client, the connection check, the selection and the write-back
// against the private server that scripts/test starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "i18n/lang.h"
#include "logbook/cipher.h"
#include "logbook/mysqlclient.h"
#include "logbook/mysqllogbook.h"
#include "mysql_fixture.h"

namespace kovrin {
namespace {

using test::MyQso;

// Fixture for every TEST_F below. It sets up the language and the test bed before each test, drops
// the test databases after it, and builds logbooks and connections through the admin connection
// and server details (m_admin, m_server) that come from test::MySqlTestBed.
class MySql : public ::testing::Test, protected test::MySqlTestBed {
 protected:
  void SetUp() override {
    // A static local is initialised only once per process, so the comma expression starts the
    // language tables and picks English on the first SetUp only; later SetUp calls skip it.
    static const bool filled = (LANGINIT(LangStart{}), lang().SetLang("EN"), true);
    (void)filled;
    openTestBed();
  }
  // Dropping the test databases after each test means a test never sees a database left over from
  // the one before it.
  void TearDown() override { dropTestDatabases(); }
  // Names a database from the fixed prefix t_mysql_ and an optional suffix. A test that needs two
  // logbooks passes different suffixes, as _v2 and _v1 below.
  std::string db(const std::string& suffix = {}) { return testDatabase("t_mysql_", suffix); }
  // Creates a logbook of the given layout version holding the QSOs. A failed creation is reported
  // with EXPECT rather than ASSERT, so the name is still returned and the test goes on to fail at
  // its own checks.
  std::string logbook(int version, const std::vector<MyQso>& qsos, const std::string& s = {}) {
    const std::string name = db(s);
    EXPECT_TRUE(test::makeMySqlLogbook(*m_admin, name, version, qsos));
    return name;
  }
  // The connection is returned even when connect fails, with the server's error added to the
  // expectation message. A failed connection then shows up at the caller's first query.
  std::shared_ptr<MySqlConnection> connectTo(const std::string& database) {
    auto c = std::make_shared<MySqlConnection>();
    EXPECT_TRUE(
        c->connect(m_server.host, m_server.user, m_server.password, m_server.port, database))
        << c->error();
    return c;
  }
};

// --- the client

TEST(MySqlClientLibrary, MissingOrBrokenLibraryFailsWithoutHarm) {
  // Each test runs in a process of its own: nothing is loaded yet here.
  ASSERT_FALSE(mySqlClientLoaded());
  std::string error;
  // With nothing loaded, an empty path finds no library, returns false and fills error.
  EXPECT_FALSE(loadMySqlClient("", &error));
  EXPECT_FALSE(error.empty());
  EXPECT_FALSE(loadMySqlClient("/no/such/libmariadb.so.3", &error));
  EXPECT_FALSE(mySqlClientLoaded());
  // A library that is not a client library.
  EXPECT_FALSE(loadMySqlClient("libz.so.1", &error));
  EXPECT_NE(error.find("mysql_"), std::string::npos) << error;
  EXPECT_FALSE(mySqlClientLoaded());

  // Without a client library, connect fails with a fixed text rather than calling into an unloaded
  // library. The logbook check fails the same way.
  MySqlConnection c;
  EXPECT_FALSE(c.connect("127.0.0.1", "root", "pw", 3306));
  EXPECT_EQ(c.error(), "No connection to server");
  EXPECT_FALSE(checkMySqlLogbook({"127.0.0.1", "3306", "log4om2", "root", ""}).ok());

  // The program's own probe finds the real one, which then stays.
  std::string why;
  // Per the comment above, testServer loads the real client as a side effect. After that an empty
  // path succeeds, because the already loaded library is used.
  ASSERT_TRUE(test::testServer(&why)) << why;
  EXPECT_TRUE(mySqlClientLoaded());
  EXPECT_TRUE(loadMySqlClient("", &error));
}

TEST_F(MySql, ClientQueriesStatementsAndErrors) {
  // The first QSO stores a NULL comment. The second keeps the MyQso default comment, which reads
  // back as an empty string. This lets the test tell NULL apart from empty text.
  const std::string name = logbook(2, {{.call = "DL1ABC", .comment = std::nullopt, .qsoid = "1"},
                                       {.call = "F5XYZ", .freq = "7.1", .qsoid = "2"}});
  auto c = connectTo(name);
  EXPECT_NE(c->serverVersion().find("MariaDB"), std::string::npos) << c->serverVersion();

  std::vector<std::string> tables;
  ASSERT_TRUE(c->listTables(tables)) << c->error();
  std::sort(tables.begin(), tables.end());
  // The list is sorted first because only the table names are checked, not the order listTables
  // gives them in.
  EXPECT_EQ(tables, (std::vector<std::string>{"informations", "log"}));

  MySqlResult r;
  ASSERT_TRUE(c->query("SELECT callsign, freq, comment, qsoid FROM log ORDER BY qsoid", &r));
  ASSERT_EQ(r.columnCount(), 4);
  EXPECT_EQ(r.fields()[0].name, "callsign");
  EXPECT_FALSE(r.fields()[0].numeric);
  // freq and qsoid are flagged numeric, callsign is not. freq comes back with five decimals: 7.1
  // is stored and "7.10000" is read.
  EXPECT_TRUE(r.fields()[1].numeric);
  EXPECT_TRUE(r.fields()[3].numeric);
  ASSERT_EQ(r.rowCount(), 2u);
  EXPECT_EQ(r.value(0, 1), "14.07400");
  // isNull separates SQL NULL (row 0, comment) from an empty string (row 1). value gives "" for
  // both.
  EXPECT_TRUE(r.isNull(0, 2));
  EXPECT_FALSE(r.isNull(1, 2));
  EXPECT_EQ(r.value(1, 2), "");
  // Row 2 does not exist in a two-row result. Reading it gives null and "" instead of failing.
  EXPECT_TRUE(r.isNull(2, 0));  // past the end
  EXPECT_EQ(r.value(2, 0), "");

  // A prepared statement with bound text, including quote characters that
  // must not end the literal.
  auto st = c->prepare("SELECT callsign, freq, comment FROM log WHERE callsign=? OR callsign=?");
  ASSERT_TRUE(st) << c->error();
  MySqlResult p;
  // The second value contains quotes and an OR clause. It is bound as plain data and matches no
  // callsign, so only the F5XYZ row comes back.
  ASSERT_TRUE(st->execute({"F5XYZ", "x' OR '1'='1"}, &p)) << st->error();
  ASSERT_EQ(p.rowCount(), 1u);
  EXPECT_EQ(p.value(0, 0), "F5XYZ");
  EXPECT_EQ(p.value(0, 1), "7.10000");
  EXPECT_TRUE(p.fields()[1].numeric);
  // One value for two placeholders is refused.
  EXPECT_FALSE(st->execute({"only one"}));

  auto upd = c->prepare("UPDATE log SET qslvia=? WHERE qsoid=?");
  ASSERT_TRUE(upd);
  ASSERT_TRUE(upd->execute({"VIA", "2"}));
  // affectedRows reports the one row whose qsoid is 2.
  EXPECT_EQ(upd->affectedRows(), 1u);

  EXPECT_FALSE(c->query("SELEC nothing"));
  // Server error numbers pass through: 1064 for bad syntax here, 1054 for an unknown column in
  // prepare. Neither error marks the connection as lost.
  EXPECT_EQ(c->errorCode(), 1064u);
  EXPECT_NE(c->error().find("SQL syntax"), std::string::npos) << c->error();
  EXPECT_FALSE(c->prepare("SELECT nope FROM log"));
  EXPECT_EQ(c->errorCode(), 1054u);
  EXPECT_FALSE(c->isLost());

  // Statements still open are closed with their connection.
  c->close();
  // After close, the statement prepared earlier can no longer run, and a query gets the same
  // no-connection text as an unloaded client.
  EXPECT_FALSE(st->execute({"F5XYZ", "x"}));
  EXPECT_FALSE(c->query("SELECT 1"));
  EXPECT_EQ(c->error(), "No connection to server");
}

TEST_F(MySql, ClientRefusesAWrongPassword) {
  MySqlConnection c;
  EXPECT_FALSE(c.connect(m_server.host, m_server.user, "wrong", m_server.port));
  // 1045 is the server's access-denied error. The connection is not left open after the refusal.
  EXPECT_EQ(c.errorCode(), 1045u);
  EXPECT_NE(c.error().find("Access denied"), std::string::npos) << c.error();
  EXPECT_FALSE(c.isOpen());
  // The password is never part of the error.
  EXPECT_EQ(c.error().find("wrong"), std::string::npos);
}

// --- the connection check

struct CheckCase {
  // One case of the check: a label for SCOPED_TRACE, the SQL that builds the database, the
  // expected failure, the version found, and the expected text key (nullptr when the check
  // passes).
  const char* name;
  // Prepares the database `db` through the admin connection.
  std::vector<std::string> setup;
  MySqlLogbookCheck::Failure failure;
  int version;  // what the check found, 0 when it did not get that far
  const char* key;
};

// Each case rebuilds the same database and runs checkMySqlLogbook on it. The cases show the order
// of the steps: list tables, find the log table, read the version from informations, count QSOs,
// then compare the column count. version stays 0 when the check stops before reading informations.
TEST_F(MySql, CheckFailsAtEachStepAndFindsTheVersion) {
  const std::string name = db();
  // The database name is back-quoted so it can sit in every statement below as a qualified table
  // prefix.
  const std::string d = "`" + name + "`";
  // LIKE copies the layout of the kovrin_v1 and kovrin_v2 template tables on the server, so each
  // case gets the exact columns of that version.
  const std::string v1 = "CREATE TABLE " + d + ".log LIKE kovrin_v1.log";
  const std::string v2 = "CREATE TABLE " + d + ".log LIKE kovrin_v2.log";
  const std::string info2 = "CREATE TABLE " + d + ".informations LIKE kovrin_v2.informations";
  const std::string info1 = "CREATE TABLE " + d + ".informations LIKE kovrin_v1.informations";
  // In the version 2 informations layout the first value is the program name. In the version 1
  // layout it is the database version: 6.2 gives version 1, and 5.1 gives version 2 in a case
  // below.
  const std::string row2 = "INSERT INTO " + d + ".informations VALUES ('Log4OM2','2.30')";
  const std::string row1 = "INSERT INTO " + d + ".informations VALUES ('6.2','1.44')";
  const std::string qso2 = "INSERT INTO " + d + ".log (callsign,qsoid) VALUES ('DL1ABC',1)";
  const std::string qso1 = "INSERT INTO " + d + ".log (`call`,qsoid) VALUES ('DL1ABC',1)";
  // Adding one column gives version 2 94 columns and version 1 140. Dropping extra93 leaves
  // version 2 with 92. The check accepts only 93 and 139.
  const std::string extra = "ALTER TABLE " + d + ".log ADD COLUMN one_more INT";
  const std::string drop = "ALTER TABLE " + d + ".log DROP COLUMN extra93";
  using F = MySqlLogbookCheck;
  const std::vector<CheckCase> cases = {
      {"no tables", {}, F::ListTables, 0, "errsqllistdb"},
      {"only informations", {info2, row2}, F::NoLogTable, 0, "errsqltable"},
      {"Log with a capital",
       {info2, row2, "CREATE TABLE " + d + ".Log LIKE kovrin_v2.log"},
       F::NoLogTable,
       0,
       "errsqltable"},
      {"logbook but no log",
       {info2, row2, "CREATE TABLE " + d + ".logbook LIKE kovrin_v2.log"},
       F::CountQuery,
       2,
       "errsqlqry"},
      {"no informations", {v2, qso2}, F::Informations, 0, "errsqlqry"},
      {"no version column",
       {v2, qso2, "CREATE TABLE " + d + ".informations (Other INT)",
        "INSERT INTO " + d + ".informations VALUES (1)"},
       F::NoVersion,
       0,
       "errsqlchk"},
      {"empty log", {info2, row2, v2}, F::Empty, 2, "errsqlrecs"},
      {"only NULL qsoids counted as none",
       {info2, row2, "CREATE TABLE " + d + ".log (qsoid INT NULL)",
        "INSERT INTO " + d + ".log VALUES (NULL)"},
       F::Empty,
       2,
       "errsqlrecs"},
      {"version 2 with 94 columns",
       {info2, row2, v2, qso2, extra},
       F::ColumnCount,
       2,
       "errsqlfields"},
      {"version 2 with 92 columns",
       {info2, row2, v2, qso2, drop},
       F::ColumnCount,
       2,
       "errsqlfields"},
      {"version 1 with 140 columns",
       {info1, row1, v1, qso1, extra},
       F::ColumnCount,
       1,
       "errsqlfields"},
      {"version 1 table under a version 2 name",
       {info2, row2, v1, qso1},
       F::ColumnCount,
       2,
       "errsqlfields"},
      {"version 2", {info2, row2, v2, qso2}, F::None, 2, nullptr},
      {"version 1", {info1, row1, v1, qso1}, F::None, 1, nullptr},
      {"program name without 2 is version 1",
       {info2, "INSERT INTO " + d + ".informations VALUES ('Log4OM','1.0')", v1, qso1},
       F::None,
       1,
       nullptr},
      {"log4om2 anywhere, any case",
       {info2, "INSERT INTO " + d + ".informations VALUES ('my log4om2 build','x')", v2, qso2},
       F::None,
       2,
       nullptr},
      {"DBVersion without 6 is version 2",
       {info1, "INSERT INTO " + d + ".informations VALUES ('5.1','x')", v2, qso2},
       F::None,
       2,
       nullptr},
  };
  for (const CheckCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The database is dropped and made again, so no case inherits the tables or rows of the one
    // before.
    test::exec(*m_admin, "DROP DATABASE IF EXISTS " + d);
    test::exec(*m_admin, "CREATE DATABASE " + d);
    for (const std::string& sql : c.setup) test::exec(*m_admin, sql);
    const MySqlLogbookCheck r = checkMySqlLogbook(test::paramsFor(m_server, name));
    EXPECT_EQ(r.failure, c.failure) << r.serverText;
    EXPECT_EQ(r.version, c.version);
    if (c.key) {
      EXPECT_STREQ(r.textKey(), c.key);
      // A failing check hands back no connection.
      EXPECT_FALSE(r.connection);
      // An empty table list is no failure of the server: nothing to add.
      if (c.failure != F::ListTables) {
        // withServerText is true exactly when the server supplied text. The empty table list is
        // the one failure without any.
        EXPECT_EQ(r.withServerText(), !r.serverText.empty()) << r.serverText;
      }
    } else {
      EXPECT_EQ(r.textKey(), nullptr);
      // On success the open connection is handed to the caller, together with the table name found
      // and its column count (139 for version 1, 93 for version 2).
      ASSERT_TRUE(r.connection);
      EXPECT_TRUE(r.connection->isOpen());
      EXPECT_EQ(r.table, "log");
      EXPECT_EQ(r.columns, c.version == 1 ? 139 : 93);
    }
  }
}

TEST_F(MySql, CheckFailsToConnectOrSelect) {
  const std::string name = logbook(2, {{.call = "DL1ABC", .qsoid = "1"}});
  struct Case {
    const char* what;
    MySqlLogbookParams params;
    MySqlLogbookCheck::Failure failure;
    const char* key;
    const char* serverSays;
  };
  MySqlLogbookParams closedPort = test::paramsFor(m_server, name);
  // Nothing listens on port 1, so connecting fails with a connect error from the client.
  closedPort.port = "1";  // nothing listens there
  MySqlLogbookParams wrongPassword = test::paramsFor(m_server, name);
  // A password stored from a different text, or stored under a different key than the check reads
  // it with, reaches the server as the wrong password and ends in Access denied.
  wrongPassword.storedPassword = storePassword("not the password");
  MySqlLogbookParams otherKey = test::paramsFor(m_server, name);
  otherKey.storedPassword = storePassword(m_server.password, "another key");
  MySqlLogbookParams wrongDb = test::paramsFor(m_server, "no_such_database");
  MySqlLogbookParams portText = test::paramsFor(m_server, name);
  // Leading blanks and text after the digits are ignored: " 3306abc" reads as port 3306, and this
  // case succeeds.
  portText.port = " " + portText.port + "abc";
  // Cut to 16 bits this one would be the server's own port.
  MySqlLogbookParams wrapped = test::paramsFor(m_server, name);
  // For example, server port 3306 plus 65536 gives 68842. Cut to 16 bits that would be 3306 again,
  // so the check must refuse it as out of range instead of reaching the server.
  wrapped.port = std::to_string(m_server.port + 65536);
  MySqlLogbookParams port70000 = test::paramsFor(m_server, name);
  port70000.port = "70000";
  const std::vector<Case> cases = {
      {"closed port", closedPort, MySqlLogbookCheck::Connect, "errsqlconn", "connect"},
      {"wrong password", wrongPassword, MySqlLogbookCheck::Connect, "errsqlconn", "Access denied"},
      {"stored under another key", otherKey, MySqlLogbookCheck::Connect, "errsqlconn",
       "Access denied"},
      {"wrong database", wrongDb, MySqlLogbookCheck::SelectDatabase, "errsqldb",
       "no_such_database"},
      {"port with blanks and text after the number", portText, MySqlLogbookCheck::None, nullptr,
       ""},
      {"port above the ports, the server's one cut to 16 bits", wrapped, MySqlLogbookCheck::Connect,
       "errsqlconn", "is out of range"},
      {"port 70000", port70000, MySqlLogbookCheck::Connect, "errsqlconn",
       "Port 70000 is out of range: a port is a number from 1 to 65535"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const MySqlLogbookCheck r = checkMySqlLogbook(c.params);
    EXPECT_EQ(r.failure, c.failure) << r.serverText;
    if (c.key) {
      EXPECT_STREQ(r.textKey(), c.key);
      EXPECT_TRUE(r.withServerText());
      EXPECT_NE(r.serverText.find(c.serverSays), std::string::npos) << r.serverText;
      EXPECT_FALSE(r.connection);
    } else {
      EXPECT_TRUE(r.connection);
    }
  }
  // The addition puts a blank line, a header line and the server's text after the message, with
  // CRLF line ends.
  EXPECT_EQ(mySqlErrorAddition("Unknown database"), "\r\n\r\nERROR:\r\nUnknown database");
}

TEST(MySqlPort, TheNumberAtTheStartAndWhetherItIsAPort) {
  // The language start runs once per process. SetLang is called on every run, because this test
  // later switches to German.
  static const bool filled = (LANGINIT(LangStart{}), true);
  (void)filled;
  lang().SetLang("EN");
  struct Case {
    const char* text;
    unsigned long port;
    // Numbers from 1 to 65535 come back as they are. No number at the start gives 0. Out of range
    // gives 65536, together with a message that quotes the number as written, sign included and
    // without blanks around it. A number too long for any integer still gives 65536.
    const char* problem;  // empty: a port, or no number (the library's default)
  } cases[] = {
      {"3306", 3306, ""},
      {" 3307", 3307, ""},
      {"3308x", 3308, ""},
      {"1", 1, ""},
      {"65535", 65535, ""},
      {"", 0, ""},
      {"abc", 0, ""},
      {"x3306", 0, ""},
      // The number at the start takes its sign; 0 is the library's default.
      {"0", 0, ""},
      {" 0", 0, ""},
      {"-0", 0, ""},
      {"+3307", 3307, ""},
      {" +3307x", 3307, ""},
      {"+", 0, ""},
      {"- 1", 0, ""},
      {"-1", 65536, "Port -1 is out of range: a port is a number from 1 to 65535"},
      {"-3306", 65536, "Port -3306 is out of range: a port is a number from 1 to 65535"},
      {"+65536", 65536, "Port +65536 is out of range: a port is a number from 1 to 65535"},
      {"65536", 65536, "Port 65536 is out of range: a port is a number from 1 to 65535"},
      {" 117439 ", 65536, "Port 117439 is out of range: a port is a number from 1 to 65535"},
      {"99999999999999999999999", 65536,
       "Port 99999999999999999999999 is out of range: a port is a number from 1 to 65535"}};
  for (const Case& c : cases) {
    EXPECT_EQ(mySqlPortNumber(c.text), c.port) << c.text;
    EXPECT_EQ(mySqlPortProblem(c.text), c.problem) << c.text;
  }
  // The refusal is a text of the language in use.
  lang().SetLang("DE");
  // The same refusal, in German, once the language is switched.
  EXPECT_EQ(mySqlPortProblem("70000"),
            "Port 70000 liegt au\xc3\x9f"
            "erhalb des Bereichs: ein Port ist eine Zahl von 1 bis 65535");
  // English is set again, so what runs after this in the process sees the default language.
  lang().SetLang("EN");
}

// --- the selection

std::vector<std::vector<std::string>> rowsOf(const QsoList& rows) {
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    std::vector<std::string> r;
    for (int c = 0; c < rows.columns(); ++c) r.emplace_back(rows.value(i, c));
    out.push_back(r);
  }
  return out;
}

// Takes one column of every row in order. The tests use column 0, the callsign, to see which QSOs
// a selection kept.
std::vector<std::string> column(const QsoList& rows, int col) {
  std::vector<std::string> out;
  for (std::size_t i = 0; i < rows.size(); ++i) out.emplace_back(rows.value(i, col));
  return out;
}

TEST_F(MySql, SelectionCopiesRowsByTheNumberAndTextRules) {
  // Fields not named take the MyQso defaults, which show up in every row below (DL0XX, Hans,
  // IC-7300). NULL freq, comment and txpwr test how the selection fills in missing values.
  const std::string name = logbook(
      2, {{.call = " F5XYZ ", .comment = "  two blanks  ", .freq = "14.074", .qsoid = "2"},
          {.call = "DL1ABC",
           .comment = std::nullopt,
           .freq = std::nullopt,
           .qslvia = std::string("QSL VIA DL2XYZ"),
           .txpwr = std::nullopt,
           .qsoid = "1"},
          // ü, the euro sign, ø (no byte in code page 437, one in Latin-1), a radio (4 bytes)
          {.call = "EA3AAA",
           .comment = "\xc3\xbc \xe2\x82\xac \xc3\xb8 \xf0\x9f\x93\xbb",
           .time = "080910",
           .txpwr = "12.5",
           .qsoid = "3"}});
  auto c = connectTo(name);
  QsoList rows;
  std::vector<std::pair<std::size_t, std::size_t>> steps;
  // The callback gets the 1-based number of the row just copied and the total row count.
  const MySqlReadResult r =
      readMySqlSelection(*c, buildMySqlSelection({.version = 2}), rows,
                         [&](std::size_t i, std::size_t n) { steps.emplace_back(i, n); });
  ASSERT_EQ(r.status, MySqlReadResult::Ok) << r.error;
  // Version 2 gives 16 columns, ending with the qsoid.
  ASSERT_EQ(rows.columns(), 16);
  using Row = std::vector<std::string>;
  // Ordered by callsign; the blank before F5XYZ sorts it first. Texts come
  // as code page 437, as from an SQLite logbook.
  EXPECT_EQ(rowsOf(rows),
            (std::vector<Row>{
                {"F5XYZ", "two blanks", "20m", "SSB", "2023-01-15 12:34:56", "14.07400", "DL0XX",
                 "DL0XX", "", "59", "57", "Hans", "Dipole", "IC-7300", "100", "2"},
                {"DL1ABC", "", "20m", "SSB", "2023-01-15 12:34:56", "0", "DL0XX", "DL0XX",
                 "QSL VIA DL2XYZ", "59", "57", "Hans", "Dipole", "IC-7300", "0", "1"},
                {"EA3AAA", "\x81 ? \xf8 ?", "20m", "SSB", "2023-01-15 08:09:10", "14.07400",
                 "DL0XX", "DL0XX", "", "59", "57", "Hans", "Dipole", "IC-7300", "12.5", "3"},
            }));
  // One progress call per row: three rows give (1,3), (2,3), (3,3).
  EXPECT_EQ(steps, (std::vector<std::pair<std::size_t, std::size_t>>{{1, 3}, {2, 3}, {3, 3}}));
  // The result is released; the connection stays open for the write-backs.
  EXPECT_TRUE(c->isOpen());
  EXPECT_TRUE(c->query("SELECT 1"));
}

TEST_F(MySql, SelectionNarrowsByBoundsOperatorAndConfirmations) {
  // A5's confirmation text starts right at EQSL with nothing before it, while A4's starts with a
  // brace and quote. Excluding eQSL drops A4 but keeps A5.
  const std::string lotw = R"({"LOTW","S":"Yes","R":"Yes"})";
  const std::string eqslAtStart = R"(EQSL","S":"Yes","R":"Yes and more)";
  const std::string name2 =
      logbook(2,
              {{.call = "A1", .date = "20230101", .qsoid = "1"},
               {.call = "A2", .date = "20230115", .op = "DL9OP", .qsoid = "2"},
               {.call = "A3", .date = "20230131", .qsoid = "3", .confirmations = lotw},
               {.call = "A4",
                .date = "20230201",
                .qsoid = "4",
                .confirmations = std::string(R"({"EQSL","S":"Yes","R":"Yes"})")},
               {.call = "A5", .date = "20230110", .qsoid = "5", .confirmations = eqslAtStart},
               {.call = "A6", .date = "20230120", .op = "DL9\xc3\x84", .qsoid = "6"}},
              "_v2");
  // In version 1, a lotwRcvd or eqslRcvd value of "R" is what excludes a row. B2's lotwRcvd "Y"
  // keeps it when LoTW is excluded.
  const std::string name1 =
      logbook(1,
              {{.call = "B1", .date = "20230101", .qsoid = "1", .lotwRcvd = std::string("R")},
               {.call = "B2",
                .date = "20230115",
                .op = "DL9OP",
                .qsoid = "2",
                .lotwRcvd = std::string("Y"),
                .eqslRcvd = std::string("R")},
               {.call = "B3", .date = "20230131", .qsoid = "3"}},
              "_v1");
  struct Case {
    const char* what;
    int version;
    SelectionInputs in;
    std::vector<std::string> calls;
  };
  const std::vector<Case> cases = {
      {"whole table", 2, {}, {"A1", "A2", "A3", "A4", "A5", "A6"}},
      {"from-date", 2, {.fromDate = "20230115"}, {"A2", "A3", "A4", "A6"}},
      {"both bounds", 2, {.fromDate = "20230110", .toDate = "20230131"}, {"A2", "A3", "A5", "A6"}},
      {"operator", 2, {.opCall = "DL9OP"}, {"A2"}},
      // Code page 437 as the program holds it, UTF-8 on the server.
      {"operator with an umlaut", 2, {.opCall = "DL9\x8e"}, {"A6"}},
      {"operator of one blank", 2, {.opCall = " "}, {"A1", "A2", "A3", "A4", "A5", "A6"}},
      {"without LoTW", 2, {.includeLotw = false}, {"A1", "A2", "A4", "A5", "A6"}},
      {"without eQSL: at position 1 stays",
       2,
       {.includeEqsl = false},
       {"A1", "A2", "A3", "A5", "A6"}},
      {"version 1 whole table", 1, {}, {"B1", "B2", "B3"}},
      {"version 1 bounds", 1, {.fromDate = "20230102", .toDate = "20230131"}, {"B2", "B3"}},
      {"version 1 without LoTW", 1, {.includeLotw = false}, {"B2", "B3"}},
      {"version 1 without eQSL", 1, {.includeEqsl = false}, {"B1", "B3"}},
      {"version 1 operator", 1, {.opCall = "DL9OP"}, {"B2"}},
  };
  auto c2 = connectTo(name2);
  auto c1 = connectTo(name1);
  // Each case is copied so its version can be written into the inputs before the selection is
  // built.
  for (Case c : cases) {
    SCOPED_TRACE(c.what);
    c.in.version = c.version;
    QsoList rows;
    const MySqlReadResult r =
        readMySqlSelection(c.version == 1 ? *c1 : *c2, buildMySqlSelection(c.in), rows);
    ASSERT_EQ(r.status, MySqlReadResult::Ok) << r.error;
    // Version 1 adds a separate time column, giving 17 columns against 16.
    EXPECT_EQ(rows.columns(), c.version == 1 ? 17 : 16);
    EXPECT_EQ(column(rows, 0), c.calls);
  }
  // Version 1: the time column and the identifier last.
  QsoList rows;
  ASSERT_EQ(readMySqlSelection(*c1, buildMySqlSelection({.version = 1}), rows).status,
            MySqlReadResult::Ok);
  // In version 1 the date comes as the stored eight digits, the time sits in column 15, and the
  // identifier is last, in column 16.
  EXPECT_EQ(rows.value(0, 4), "20230101");
  EXPECT_EQ(rows.value(0, 15), "123456");
  EXPECT_EQ(rows.value(0, 16), "1");
}

TEST_F(MySql, SelectionFailsOrFindsNothing) {
  const std::string name = logbook(2, {{.call = "DL1ABC", .date = "20230101", .qsoid = "1"}});
  auto c = connectTo(name);
  QsoList rows;
  MySqlReadResult r =
      readMySqlSelection(*c, buildMySqlSelection({.version = 2, .fromDate = "20240101"}), rows);
  // A bound that excludes every row gives NoRows and leaves the list empty.
  EXPECT_EQ(r.status, MySqlReadResult::NoRows);
  EXPECT_TRUE(rows.empty());

  // The table as the old statements named it: this server tells "Log" from
  // "log", so only the name the check found selects anything.
  SelectionInputs capital{.version = 2, .mysql = true};
  r = readMySqlSelection(*c, buildSelection(capital), rows);
  EXPECT_EQ(r.status, MySqlReadResult::QueryFailed);
  EXPECT_NE(r.error.find("Log"), std::string::npos) << r.error;
  EXPECT_EQ(readMySqlSelection(*c, buildMySqlSelection({.version = 2}), rows).status,
            MySqlReadResult::Ok);

  // The table is dropped after the connection was opened. The read fails with the server's error
  // and leaves no rows behind.
  test::exec(*m_admin, "DROP TABLE `" + name + "`.log");
  r = readMySqlSelection(*c, buildMySqlSelection({.version = 2}), rows);
  EXPECT_EQ(r.status, MySqlReadResult::QueryFailed);
  EXPECT_NE(r.error.find("doesn't exist"), std::string::npos) << r.error;
  EXPECT_TRUE(rows.empty());
}

// --- the write-back

TEST_F(MySql, WriteBackUpdatesWithoutATransactionOfItsOwn) {
  // qsoid 2 appears twice, so one statement touches two rows. qsoid 3 starts with a route so that
  // clearing it can be seen.
  const std::string name = logbook(2, {{.call = "DL1ABC", .qsoid = "1"},
                                       {.call = "DL1ABC", .qsoid = "2"},
                                       {.call = "DL1ABC", .qsoid = "2"},
                                       {.call = "F5XYZ", .qslvia = std::string("x"), .qsoid = "3"},
                                       {.call = "OE1XYZ", .qsoid = "4"}});
  auto c = connectTo(name);
  MySqlWriteBack wb(*c);
  WriteBackCounters n;
  const std::string longRoute = "QSL VIA DL2XYZ,BUREAU";
  // ManagerFilled and ManagerAppended both count as filled routes. OwnCallRemoved counts as
  // cleared.
  EXPECT_TRUE(wb.write(longRoute, QsoKey::text("1"), RouteChange::ManagerFilled, n));
  EXPECT_TRUE(wb.write("DL9ZZ", QsoKey::text("2"), RouteChange::ManagerAppended, n));  // two rows
  EXPECT_TRUE(
      wb.write(std::string_view(), QsoKey::text("3"), RouteChange::OwnCallRemoved, n));  // cleared
  // qsoid 99 matches no row. The statement still succeeds and counts as one changed row.
  EXPECT_TRUE(wb.write("NOBODY", QsoKey::text("99"), RouteChange::ManagerFilled, n));    // no row
  // The logbook's text (ü, Ä) reaches the server as it is.
  EXPECT_TRUE(wb.write("DL2\xc3\xbcXYZ,\xc3\x84", QsoKey::text("4"), RouteChange::ManagerFilled, n))
      << n.lastError;
  // One changed row per statement, whatever rows it touched.
  EXPECT_EQ(n.changedRows, 5);
  EXPECT_EQ(n.routesFilled, 4);
  EXPECT_EQ(n.routesCleared, 1);
  EXPECT_EQ(n.failed, 0);
  EXPECT_EQ(n.lastError, "");
  // Another connection sees every value at once: nothing waits for a commit.
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "1"), (std::vector<std::string>{longRoute}));
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "2"), (std::vector<std::string>{"DL9ZZ", "DL9ZZ"}));
  // A cleared route is stored as an empty string, not NULL.
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "3"), (std::vector<std::string>{""}));
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "4"),
            (std::vector<std::string>{"DL2\xc3\xbcXYZ,\xc3\x84"}));
}

TEST_F(MySql, FailedWriteBacksAreCountedAndTheRunGoesOn) {
  const std::string name =
      logbook(2, {{.call = "DL1ABC", .qsoid = "1"}, {.call = "F5XYZ", .qsoid = "2"}});
  auto c = connectTo(name);
  MySqlWriteBack wb(*c);
  WriteBackCounters n;
  // 101 characters are one more than the column holds, so the server refuses the update with Data
  // too long.
  const std::string tooLong(101, 'X');  // qslvia holds 100
  EXPECT_FALSE(wb.write(tooLong, QsoKey::text("1"), RouteChange::ManagerFilled, n));
  EXPECT_TRUE(wb.write("DL2XYZ", QsoKey::text("1"), RouteChange::ManagerFilled, n));
  EXPECT_FALSE(wb.write(tooLong + "Y", QsoKey::text("2"), RouteChange::ManagerAppended, n));
  EXPECT_FALSE(wb.write(tooLong, QsoKey::text("2"), RouteChange::OwnCallRemoved, n));
  EXPECT_TRUE(wb.write("", QsoKey::text("2"), RouteChange::OwnCallRemoved, n));
  // The three refused writes only add to failed. The two that succeed are the only ones that add
  // to changedRows and to the route counters. lastError keeps the server's text, and the
  // connection stays usable.
  EXPECT_EQ(n.failed, 3);
  EXPECT_EQ(n.changedRows, 2);
  EXPECT_EQ(n.routesFilled, 1);
  EXPECT_EQ(n.routesCleared, 1);
  EXPECT_NE(n.lastError.find("Data too long"), std::string::npos) << n.lastError;
  EXPECT_FALSE(c->isLost());
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "1"), (std::vector<std::string>{"DL2XYZ"}));
  // qsoid 2 ends up cleared. The too-long writes before it left nothing behind.
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "2"), (std::vector<std::string>{""}));
}

TEST_F(MySql, ConnectionKilledByTheServerFailsEveryLaterWriteBack) {
  std::vector<MyQso> qsos;
  for (int i = 1; i <= 20; ++i)
    qsos.push_back({.call = "C" + std::to_string(i), .qsoid = std::to_string(i)});
  const std::string name = logbook(2, qsos);
  auto c = connectTo(name);
  MySqlResult id;
  // The server's id for this connection, needed for the admin connection to kill it.
  ASSERT_TRUE(c->query("SELECT CONNECTION_ID()", &id));
  const std::string connectionId(id.value(0, 0));
  MySqlWriteBack wb(*c);
  WriteBackCounters n;
  for (int i = 1; i <= 20; ++i) {
    // The kill happens before write 8, so writes 1 to 7 succeed and the 13 writes from 8 to 20
    // fail. This gives the counts below, and isLost then reports the dropped connection.
    if (i == 8) test::exec(*m_admin, "KILL CONNECTION " + connectionId);
    wb.write("R" + std::to_string(i), QsoKey::text(std::to_string(i)), RouteChange::ManagerFilled,
             n);
  }
  EXPECT_EQ(n.changedRows, 7);
  EXPECT_EQ(n.failed, 13);
  EXPECT_TRUE(c->isLost());
  EXPECT_FALSE(n.lastError.empty());
  // Nothing reconnected behind the run's back.
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "8"), (std::vector<std::string>{"NULL"}));
  EXPECT_EQ(test::mysqlRoutesOf(*m_admin, name, "7"), (std::vector<std::string>{"R7"}));
}

}  // namespace
}  // namespace kovrin
