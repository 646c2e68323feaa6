// A server that goes away in the middle of a series of write-backs: the
// tests start a private server of their own, since they stop it.
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "logbook/mysqllogbook.h"
#include "mysql_fixture.h"

namespace kovrin {
namespace {

class MySqlGoneAway : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string why;
    ASSERT_TRUE(test::testServer(&why)) << why;  // loads the client library
    m_dir = std::string(KOVRIN_MYSQL_SCRATCH) + "/" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    ASSERT_EQ(run("start"), 0);
    std::ifstream env(m_dir + "/env");
    std::string line;
    while (std::getline(env, line)) {
      auto value = [&](const std::string& key) {
        return line.rfind("export " + key + "=", 0) == 0 ? line.substr(8 + key.size()) : "";
      };
      if (auto v = value("KOVRIN_TEST_MYSQL_PORT"); !v.empty())
        m_server.port = unsigned(std::stoi(v));
      if (auto v = value("KOVRIN_TEST_MYSQL_USER"); !v.empty()) m_server.user = v;
      if (auto v = value("KOVRIN_TEST_MYSQL_PASSWORD"); !v.empty()) m_server.password = v;
      if (auto v = value("KOVRIN_TEST_MYSQL_PIDFILE"); !v.empty()) m_server.pidFile = v;
    }
    m_server.host = "127.0.0.1";
    ASSERT_NE(m_server.port, 0u);
    std::ifstream pid(m_server.pidFile);
    pid >> m_pid;
    ASSERT_GT(m_pid, 0);
    auto admin = test::adminConnection(m_server);
    std::vector<test::MyQso> qsos;
    for (int i = 1; i <= 20; ++i)
      qsos.push_back({.call = "C" + std::to_string(i), .qsoid = std::to_string(i)});
    ASSERT_TRUE(test::makeMySqlLogbook(*admin, "gone", 2, qsos));
  }
  void TearDown() override {
    if (m_pid > 0) kill(m_pid, SIGCONT);
    if (!m_dir.empty()) run("stop");
  }
  int run(const char* what) {
    const std::string cmd = std::string("\"") + KOVRIN_MYSQL_SERVER_SCRIPT + "\" " + what + " \"" +
                            m_dir + "\" >/dev/null";
    return std::system(cmd.c_str());
  }

  std::string m_dir;
  test::MySqlServer m_server;
  int m_pid = 0;
};

TEST_F(MySqlGoneAway, ServerStoppedFailsEveryLaterWriteBack) {
  MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "gone"));
  ASSERT_TRUE(check.ok()) << check.serverText;
  MySqlConnection& c = *check.connection;
  MySqlWriteBack wb(c);
  WriteBackCounters n;
  for (int i = 1; i <= 20; ++i) {
    if (i == 8) {
      ASSERT_EQ(run("stop"), 0);
    }
    wb.write("R" + std::to_string(i), std::to_string(i), RouteChange::ManagerFilled, n);
  }
  EXPECT_EQ(n.changedRows, 7);
  EXPECT_EQ(n.failed, 13);
  EXPECT_TRUE(c.isLost());
  EXPECT_FALSE(n.lastError.empty());
  // A new check cannot connect: the user must connect again once it is back.
  const MySqlLogbookCheck again = checkMySqlLogbook(test::paramsFor(m_server, "gone"));
  EXPECT_EQ(again.failure, MySqlLogbookCheck::Connect);
}

TEST_F(MySqlGoneAway, ServerThatStopsAnsweringTimesOutOnceThenFailsAtOnce) {
  MySqlTimeouts t;
  t.read = 2;
  t.write = 2;
  MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "gone"), t);
  ASSERT_TRUE(check.ok()) << check.serverText;
  MySqlConnection& c = *check.connection;
  MySqlWriteBack wb(c);
  WriteBackCounters n;
  for (int i = 1; i <= 20; ++i) {
    if (i == 8) {
      ASSERT_EQ(kill(m_pid, SIGSTOP), 0);
    }
    wb.write("R" + std::to_string(i), std::to_string(i), RouteChange::ManagerFilled, n);
    // Only the first write-back after the server froze waits for the
    // timeout; the connection is given up after it.
    if (i == 8) {
      EXPECT_TRUE(c.isLost()) << c.errorCode() << " " << c.error();
    }
  }
  EXPECT_EQ(n.changedRows, 7);
  EXPECT_EQ(n.failed, 13);
  EXPECT_FALSE(n.lastError.empty());
}

}  // namespace
}  // namespace kovrin
