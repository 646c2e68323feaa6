#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "logbook/mysqlclient.h"
#include "logbook/mysqllogbook.h"

// The private MariaDB server that scripts/test starts, and Log4OM-like
// databases in it for the tests and the benchmark.
namespace kovrin::test {

struct MySqlServer {
  std::string host;
  unsigned port = 0;
  std::string user;
  std::string password;
  std::string pidFile;
};

// The server from KOVRIN_TEST_MYSQL_*; nullopt when they are not set (the
// tests then fail: they never skip). Loads the client library through the
// program's own probe.
std::optional<MySqlServer> testServer(std::string* why = nullptr);

// One QSO as a test writes it (texts UTF-8); nullopt writes NULL.
struct MyQso {
  std::string call;
  std::optional<std::string> comment = "";
  std::string band = "20m";
  std::string mode = "SSB";
  std::string date = "20230115";  // YYYYMMDD; version 2 gets YYYY-MM-DD plus the time
  std::string time = "123456";    // HHMMSS
  std::optional<std::string> freq = "14.074";
  std::string op = "DL0XX";
  std::optional<std::string> qslvia;
  std::optional<std::string> txpwr = "100";
  std::string qsoid;
  std::optional<std::string> lotwRcvd;       // version 1
  std::optional<std::string> eqslRcvd;       // version 1
  std::optional<std::string> confirmations;  // version 2
  std::string myName = "Hans";
};

// A connection for preparing databases, as the server's test user.
std::unique_ptr<MySqlConnection> adminConnection(const MySqlServer& s);

// What every MySQL test starts from: the test server, an admin connection to
// it, and databases named after the running test (the tests run in
// parallel), dropped again when the test ends. A fixture derives from it
// beside ::testing::Test.
class MySqlTestBed {
 protected:
  // Fails the test when the server cannot be reached.
  void openTestBed();
  // prefix + the running test's name + suffix, in the characters a database
  // name takes; dropped by dropTestDatabases().
  std::string testDatabase(const std::string& prefix, const std::string& suffix = {});
  void dropTestDatabases();

  MySqlServer m_server;
  std::unique_ptr<MySqlConnection> m_admin;

 private:
  std::vector<std::string> m_made;
};

// A new database `name` (an old one is dropped) with the informations and
// log tables of the template of that version and the QSOs.
bool makeMySqlLogbook(MySqlConnection& admin, const std::string& name, int version,
                      const std::vector<MyQso>& qsos);

// The parameters of the check for a database of that server, the password
// in its stored form.
MySqlLogbookParams paramsFor(const MySqlServer& s, const std::string& database);

// qslvia of the rows with that qsoid, "NULL" for NULL.
std::vector<std::string> mysqlRoutesOf(MySqlConnection& admin, const std::string& db,
                                       const std::string& qsoid);

// SQL text literal.
std::string sqlQuote(const std::string& v);

// Runs an admin statement, failing the test when it fails.
void exec(MySqlConnection& admin, const std::string& sql);

}  // namespace kovrin::test
