/*
 * Connects the MySQL tests to a server described by KOVRIN_TEST_MYSQL_* environment variables and
 * builds logbook databases there. testServer checks the settings and loads the client library.
 * MySqlTestBed then opens an admin connection, hands out per-test database names and drops them
 * again. makeMySqlLogbook copies its schema from the template databases kovrin_v1 or kovrin_v2,
 * which must exist on the server, and fills it with SQL text quoted by sqlQuote.
 */
#include "mysql_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "logbook/cipher.h"
#include "logbook/mysqlclient.h"

namespace kovrin::test {

namespace {
// An unset variable reads as empty, which testServer treats as missing.
std::string env(const char* name) {
  const char* v = std::getenv(name);
  return v ? v : "";
}
}  // namespace

std::optional<MySqlServer> testServer(std::string* why) {
  MySqlServer s;
  s.host = env("KOVRIN_TEST_MYSQL_HOST");
  // atoi gives 0 for an empty or non-numeric port, which the check below rejects.
  s.port = unsigned(std::atoi(env("KOVRIN_TEST_MYSQL_PORT").c_str()));
  s.user = env("KOVRIN_TEST_MYSQL_USER");
  s.password = env("KOVRIN_TEST_MYSQL_PASSWORD");
  s.pidFile = env("KOVRIN_TEST_MYSQL_PIDFILE");
  if (s.host.empty() || !s.port || s.user.empty()) {
    if (why) *why = "KOVRIN_TEST_MYSQL_* not set: run the tests through scripts/test";
    return std::nullopt;
  }
  std::string error;
  if (!loadMySqlClient(findMySqlClientLibrary().toStdString(), &error)) {
    if (why) *why = "MySQL client library: " + error;
    return std::nullopt;
  }
  return s;
}

// A failed connect is recorded as a test failure, but the connection is still returned, so callers
// check isOpen themselves.
std::unique_ptr<MySqlConnection> adminConnection(const MySqlServer& s) {
  auto c = std::make_unique<MySqlConnection>();
  if (!c->connect(s.host, s.user, s.password, s.port)) {
    ADD_FAILURE() << "admin connection: " << c->error();
  }
  return c;
}

void MySqlTestBed::openTestBed() {
  std::string why;
  auto s = testServer(&why);
  ASSERT_TRUE(s) << why;
  m_server = *s;
  m_admin = adminConnection(m_server);
  ASSERT_TRUE(m_admin->isOpen());
}

// Example: prefix "kv_", test "FillsRoutes" and suffix "_v1" give "kv_fillsroutes_v1": letters are
// lowered, every other non-alphanumeric becomes '_', and the result is cut to 60 characters. Each
// name is recorded once, so dropTestDatabases drops it once.
std::string MySqlTestBed::testDatabase(const std::string& prefix, const std::string& suffix) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string name = prefix + info->name() + suffix;
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return std::isalnum(c) ? char(std::tolower(c)) : '_'; });
  name = name.substr(0, 60);
  if (std::find(m_made.begin(), m_made.end(), name) == m_made.end()) m_made.push_back(name);
  return name;
}

void MySqlTestBed::dropTestDatabases() {
  if (m_admin)
    for (const std::string& db : m_made) m_admin->query("DROP DATABASE IF EXISTS `" + db + "`");
  m_made.clear();
}

// Doubles each quote and backslash: O'Hara becomes 'O''Hara' and a\b becomes 'a\\b'.
std::string sqlQuote(const std::string& v) {
  std::string out = "'";
  for (const char c : v) {
    if (c == '\'' || c == '\\') out += c;
    out += c;
  }
  return out + "'";
}

void exec(MySqlConnection& admin, const std::string& sql) {
  EXPECT_TRUE(admin.query(sql)) << sql << ": " << admin.error();
}

namespace {
std::string orNull(const std::optional<std::string>& v) {
  return v ? sqlQuote(*v) : "NULL";
}
// Numbers go in unquoted, as the option's text.
std::string orNullNumber(const std::optional<std::string>& v) {
  return v ? *v : "NULL";
}
}  // namespace

bool makeMySqlLogbook(MySqlConnection& admin, const std::string& name, int version,
                      const std::vector<MyQso>& qsos) {
  const std::string db = "`" + name + "`";
  const std::string tpl = version == 1 ? "kovrin_v1" : "kovrin_v2";
  for (const std::string& sql :
       {"DROP DATABASE IF EXISTS " + db, "CREATE DATABASE " + db,
        "CREATE TABLE " + db + ".informations LIKE " + tpl + ".informations",
        "INSERT INTO " + db + ".informations SELECT * FROM " + tpl + ".informations",
        "CREATE TABLE " + db + ".log LIKE " + tpl + ".log"}) {
    if (!admin.query(sql)) {
      ADD_FAILURE() << sql << ": " << admin.error();
      return false;
    }
  }
  // Rows go in batches of 500 per INSERT: 1200 QSOs make three statements of 500, 500 and 200
  // rows.
  for (std::size_t start = 0; start < qsos.size(); start += 500) {
    std::string sql =
        version == 1
            ? "INSERT INTO " + db +
                  ".log (`call`,comment,band,mode,qsodate,freq,ownercallsign,theoperator,qslvia,"
                  "rstrcvd,rstsent,myname,myantenna,myrig,txpwrdecimal,timeon,qsoid,LotwQslRcvd,"
                  "EqslQslRcvd) VALUES "
            : "INSERT INTO " + db +
                  ".log (callsign,comment,band,mode,qsodate,freq,ownercallsign,operator,qslvia,"
                  "rstrcvd,rstsent,myname,antenna,myrig,txpwr,qsoid,qsoconfirmations) VALUES ";
    for (std::size_t i = start; i < qsos.size() && i < start + 500; ++i) {
      const MyQso& q = qsos[i];
      const std::string date = version == 1
                                   ? q.date
                                   : q.date.substr(0, 4) + "-" + q.date.substr(4, 2) + "-" +
                                         q.date.substr(6, 2) + " " + q.time.substr(0, 2) + ":" +
                                         q.time.substr(2, 2) + ":" + q.time.substr(4, 2);
      if (i != start) sql += ",";
      // Owner callsign, reports, antenna and rig are fixed literals here, not taken from the
      // MyQso; the qsoid is written unquoted.
      sql += "(" + sqlQuote(q.call) + "," + orNull(q.comment) + "," + sqlQuote(q.band) + "," +
             sqlQuote(q.mode) + "," + sqlQuote(date) + "," + orNullNumber(q.freq) + ",'DL0XX'," +
             sqlQuote(q.op) + "," + orNull(q.qslvia) + ",'59','57'," + sqlQuote(q.myName) +
             ",'Dipole','IC-7300'," + orNullNumber(q.txpwr) + ",";
      if (version == 1) {
        sql += sqlQuote(q.time) + "," + q.qsoid + "," + orNull(q.lotwRcvd) + "," +
               orNull(q.eqslRcvd) + ")";
      } else {
        sql += q.qsoid + "," + orNull(q.confirmations) + ")";
      }
    }
    if (!qsos.empty() && !admin.query(sql)) {
      ADD_FAILURE() << "insert: " << admin.error();
      return false;
    }
  }
  return true;
}

// The password goes through storePassword, so the params carry its stored form, not the plain one.
MySqlLogbookParams paramsFor(const MySqlServer& s, const std::string& database) {
  MySqlLogbookParams p;
  p.server = s.host;
  p.port = std::to_string(s.port);
  p.database = database;
  p.user = s.user;
  p.storedPassword = storePassword(s.password);
  return p;
}

std::vector<std::string> mysqlRoutesOf(MySqlConnection& admin, const std::string& db,
                                       const std::string& qsoid) {
  MySqlResult r;
  std::vector<std::string> out;
  // Ordered by qslvia, so results don't depend on row order; NULL comes back as the text "NULL".
  if (!admin.query("SELECT qslvia FROM `" + db + "`.log WHERE qsoid=" + qsoid + " ORDER BY qslvia",
                   &r)) {
    ADD_FAILURE() << admin.error();
    return out;
  }
  for (std::size_t i = 0; i < r.rowCount(); ++i) {
    out.push_back(r.isNull(i, 0) ? "NULL" : std::string(r.value(i, 0)));
  }
  return out;
}

}  // namespace kovrin::test
