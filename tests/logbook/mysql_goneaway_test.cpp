// A server that goes away in the middle of a series of write-backs, and one
// with other defaults for its sessions: the tests start a private server of
// their own, since they stop it or change its settings.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/appstate.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "logbook/cipher.h"
#include "logbook/mysqllogbook.h"
#include "logbook/mysqlsource.h"
#include "logbook/run.h"
#include "mysql_fixture.h"
#include "recordingsink.h"
#include "support/qttest.h"

namespace kovrin {
namespace {

// Whether every thread of the process is stopped, waiting up to 10 s.
bool waitUntilStopped(int pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (int round = 0; round < 1000; ++round) {
    bool all = true;
    for (const auto& t : std::filesystem::directory_iterator(tasks)) {
      std::ifstream stat(t.path() / "stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] != 'T') {
        all = false;
        break;
      }
    }
    if (all) return true;
    usleep(10000);
  }
  return false;
}

class MySqlPrivateServer : public ::testing::Test {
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

class MySqlGoneAway : public MySqlPrivateServer {};
class MySqlServerDefaults : public MySqlPrivateServer {};

// A run whose files all lie in dir.
// C1 to C20, each with the manager DJ9MGR, so that every one of them gets a
// route written back.
std::vector<std::pair<std::string, std::string>> twentyManagers() {
  std::vector<std::pair<std::string, std::string>> managers;
  for (int i = 1; i <= 20; ++i) managers.push_back({"C" + std::to_string(i), "DJ9MGR"});
  return managers;
}

RunOptions optionsIn(const QTemporaryDir& dir) {
  RunOptions o;
  o.appDir = dir.path();
  o.managerFile = dir.filePath("mgr.dbf");
  o.outFile = dir.filePath("qsl.dbf");
  o.csvFile = dir.filePath("qsl.csv");
  return o;
}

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
    wb.write("R" + std::to_string(i), QsoKey::text(std::to_string(i)), RouteChange::ManagerFilled,
             n);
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
      // The stop reaches every thread of the server only once one of them
      // has taken the signal; on a busy machine that takes a while.
      ASSERT_TRUE(waitUntilStopped(m_pid));
    }
    wb.write("R" + std::to_string(i), QsoKey::text(std::to_string(i)), RouteChange::ManagerFilled,
             n);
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

// Stops the server once the loop of the run has reached a QSO.
class StoppingSink : public test::RecordingSink {
 public:
  StoppingSink(std::size_t qsos, std::function<void()> stop)
      : m_qsos(qsos), m_stop(std::move(stop)) {}
  // The manager table's line comes just before the loop.
  void appendResults(const QString& text) override {
    RecordingSink::appendResults(text);
    m_inLoop = true;
  }
  void progress(double n, double t) override {
    RecordingSink::progress(n, t);
    // The loop's steps run over the QSOs; stop halfway through it.
    if (m_inLoop && !stopped && t == double(m_qsos) && n >= double(m_qsos / 2)) {
      stopped = true;
      m_stop();
    }
  }

  bool stopped = false;

 private:
  std::size_t m_qsos;
  std::function<void()> m_stop;
  bool m_inLoop = false;
};

TEST_F(MySqlGoneAway, ServerStoppedInTheMiddleOfARunEndsItWithTheWarning) {
  static const bool filled = (LANGINIT(LangStart{}), lang().SetLang("EN"), true);
  (void)filled;
  constexpr int kQsos = 200;
  auto admin = test::adminConnection(m_server);
  std::vector<test::MyQso> qsos;
  std::vector<std::pair<std::string, std::string>> managers;
  for (int i = 1; i <= kQsos; ++i) {
    char call[16];
    std::snprintf(call, sizeof call, "DL%03dA", i);
    qsos.push_back({.call = call, .qsoid = std::to_string(i)});
    managers.push_back({call, "DJ9MGR"});  // every QSO gets a route written back
  }
  ASSERT_TRUE(test::makeMySqlLogbook(*admin, "gone_run", 2, qsos));
  admin.reset();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RunOptions o = optionsIn(dir);
  o.selection.fromDate.clear();
  o.selection.toDate.clear();
  ASSERT_TRUE(test::makeManagerTable(o.managerFile, managers));

  MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "gone_run"));
  ASSERT_TRUE(check.ok()) << check.serverText;
  std::shared_ptr<MySqlConnection> slot = check.connection;
  MySqlSource source(slot, "gone_run", check.version);
  StoppingSink sink(kQsos, [this] { ASSERT_EQ(run("stop"), 0); });

  const RunResult result = runUpdate(source, o, sink);
  EXPECT_TRUE(result.finished);
  EXPECT_TRUE(sink.stopped);
  EXPECT_TRUE(sink.errors.isEmpty()) << sink.errors.join(' ').toStdString();
  EXPECT_EQ(sink.finishedCalls, 1);
  // Every QSO is in the output; the write-backs after the stop all failed
  // and were counted, and one warning names them with the server's text.
  dbf::Table out;
  ASSERT_TRUE(out.open(std::filesystem::path(o.outFile.toStdU16String())));
  EXPECT_EQ(out.recCount(), std::uint32_t(kQsos));
  out.close();
  ASSERT_EQ(sink.warnings.size(), 1);
  const QRegularExpression failed("^(\\d+)" + QRegularExpression::escape(T("errsqlupd")) +
                                  "\r\n\r\nSQLite/MySQL-Error: .+");
  const auto m = failed.match(sink.warnings[0]);
  ASSERT_TRUE(m.hasMatch()) << sink.warnings[0].toStdString();
  const QRegularExpression changed(" \\(v2\\): (\\d+)" +
                                   QRegularExpression::escape(T("tbresupdmgr")));
  const auto c = changed.match(sink.results);
  ASSERT_TRUE(c.hasMatch()) << sink.results.toStdString();
  const int nFailed = m.captured(1).toInt(), nChanged = c.captured(1).toInt();
  EXPECT_GT(nFailed, 0);
  EXPECT_GT(nChanged, 0);
  EXPECT_EQ(nFailed + nChanged, kQsos);
  // The connection is given up, and the run says so: the logbook must be
  // connected again.
  EXPECT_TRUE(source.gaveUp());
  EXPECT_TRUE(result.logbookGivenUp);
  EXPECT_FALSE(slot->isOpen());
}

}  // namespace
}  // namespace kovrin

namespace kovrin {
namespace {

// Sessions that begin with autocommit off: the program's session sets it on
// itself, so every write-back stays once the program has let its connection
// go (closing it would otherwise roll them all back).
TEST_F(MySqlServerDefaults, AutocommitOffOnTheServerLosesNoWriteBack) {
  static const bool filled = (LANGINIT(LangStart{}), lang().SetLang("EN"), true);
  (void)filled;
  auto admin = test::adminConnection(m_server);
  test::exec(*admin, "SET GLOBAL autocommit=0");
  struct Restore {
    MySqlConnection& admin;
    ~Restore() { admin.query("SET GLOBAL autocommit=1"); }
  } restore{*admin};
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RunOptions o = optionsIn(dir);
  ASSERT_TRUE(test::makeManagerTable(o.managerFile, twentyManagers()));
  {
    MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "gone"));
    ASSERT_TRUE(check.ok()) << check.serverText;
    std::shared_ptr<MySqlConnection> slot = std::move(check.connection);
    MySqlSource source(slot, "gone", check.version);
    test::RecordingSink sink;
    ASSERT_TRUE(runUpdate(source, o, sink).finished);
    EXPECT_TRUE(sink.warnings.isEmpty() && sink.errors.isEmpty())
        << (sink.warnings + sink.errors).join(' ').toStdString();
    EXPECT_NE(sink.results.indexOf(" (v2): 20" + T("tbresupdmgr")), -1)
        << sink.results.toStdString();
    ASSERT_NE(slot, nullptr);
  }  // the program closes: its connection goes
  auto reader = test::adminConnection(m_server);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(test::mysqlRoutesOf(*reader, "gone", std::to_string(i)),
              std::vector<std::string>{"DJ9MGR"})
        << "qsoid " << i;
  }
}

}  // namespace
}  // namespace kovrin

namespace kovrin {
namespace {

void useEnglish() {
  static const bool filled = (LANGINIT(LangStart{}), true);
  (void)filled;
  lang().SetLang("EN");
}

// A session that init_connect sets to latin1: the program's session sets its
// character set again, so labels, lookups and write-backs keep their letters.
TEST_F(MySqlServerDefaults, InitConnectWithLatin1ChangesNoLetter) {
  useEnglish();
  auto admin = test::adminConnection(m_server);
  ASSERT_TRUE(test::makeMySqlLogbook(
      *admin, "latin", 2,
      {{.call = "D\xC3\x96"
                "1ABC",
        .comment = "Gr\xC3\xB6\xC3\x9F"
                   "e",
        .qslvia = std::string("via M\xC3\xBCller"),
        .qsoid = "1"},
       {.call = "DL1JRG", .qslvia = std::string("Bureau J\xC3\xB6rg"), .qsoid = "2"}}));
  // init_connect is not run for a user with SUPER: the program's user has none.
  // The server's own administrator (over its socket) grants: the test user
  // may not.
  std::ifstream socketPath(m_dir + "/socket-path");
  std::string socket;
  std::getline(socketPath, socket);
  const std::string grant =
      "mariadb --no-defaults --socket=\"" + socket +
      "\" -u \"$(id -un)\" -e \"CREATE USER "
      "'plain'@'127.0.0.1' IDENTIFIED BY 'plain-pw'; GRANT ALL ON latin.* TO 'plain'@'127.0.0.1'\"";
  ASSERT_EQ(std::system(grant.c_str()), 0) << grant;
  test::exec(*admin, "SET GLOBAL init_connect='SET NAMES latin1'");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RunOptions o = optionsIn(dir);
  ASSERT_TRUE(test::makeManagerTable(o.managerFile, {{"D\x99"
                                                      "1ABC",
                                                      "DL8MGR"},
                                                     {"DL1JRG", "DL9MGR"}}));
  MySqlLogbookParams p = test::paramsFor(m_server, "latin");
  p.user = "plain";
  p.storedPassword = storePassword("plain-pw");
  MySqlLogbookCheck check = checkMySqlLogbook(p);
  ASSERT_TRUE(check.ok()) << check.serverText;
  MySqlSource source(check.connection, "latin", check.version);
  test::RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, o, sink).finished);
  EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(' ').toStdString();
  EXPECT_EQ(test::mysqlRoutesOf(*admin, "latin", "1"),
            std::vector<std::string>{"VIA M\xC3\xBCLLER,DL8MGR"});
  EXPECT_EQ(test::mysqlRoutesOf(*admin, "latin", "2"),
            std::vector<std::string>{"BUREAU J\xC3\xB6RG,DL9MGR"});
  const QByteArray csv = test::readFile(o.csvFile);
  EXPECT_TRUE(
      csv.contains("D\x99"
                   "1ABC;Gr\x94\xE1"
                   "e;"))
      << csv.toStdString();
}

// A server whose sessions are not strict would cut a value to its column and
// call it written: the program's session is strict, so the server's "Data
// too long" is the run's warning and the logbook keeps its route.
TEST_F(MySqlServerDefaults, ValueTooLongForItsColumnFailsOnANonStrictServer) {
  useEnglish();
  auto admin = test::adminConnection(m_server);
  ASSERT_TRUE(test::makeMySqlLogbook(
      *admin, "short", 2,
      {{.call = "G1AAA", .qslvia = std::string("BUREAU VIA SOMEONE"), .qsoid = "1"},
       {.call = "G1BBB", .qslvia = std::string("BUREAU"), .qsoid = "2"}}));
  test::exec(*admin, "ALTER TABLE short.log MODIFY qslvia VARCHAR(20)");
  test::exec(*admin, "SET GLOBAL sql_mode=''");
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RunOptions o = optionsIn(dir);
  ASSERT_TRUE(test::makeManagerTable(o.managerFile, {{"G1AAA", "M0MGR"}, {"G1BBB", "M0MGR"}}));
  for (int run = 1; run <= 2; ++run) {
    SCOPED_TRACE(run);
    MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "short"));
    ASSERT_TRUE(check.ok()) << check.serverText;
    MySqlSource source(check.connection, "short", check.version);
    test::RecordingSink sink;
    ASSERT_TRUE(runUpdate(source, o, sink).finished);
    ASSERT_EQ(sink.warnings.size(), 1);
    EXPECT_TRUE(sink.warnings[0].startsWith("1" + T("errsqlupd")));
    EXPECT_TRUE(sink.warnings[0].contains("Data too long")) << sink.warnings[0].toStdString();
    EXPECT_EQ(test::mysqlRoutesOf(*admin, "short", "1"),
              std::vector<std::string>{"BUREAU VIA SOMEONE"});
    EXPECT_EQ(test::mysqlRoutesOf(*admin, "short", "2"), std::vector<std::string>{"BUREAU,M0MGR"});
  }
}

class MySqlRowLock : public MySqlPrivateServer {};

// Another session holds one QSO's row for longer than the client's read
// timeout: that one write-back fails within it, the connection stays, the
// run goes on, and the counters match what the logbook holds afterwards.
TEST_F(MySqlRowLock, LockedRowFailsOnlyItsWriteBack) {
  useEnglish();
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  RunOptions o = optionsIn(dir);
  ASSERT_TRUE(test::makeManagerTable(o.managerFile, twentyManagers()));
  auto holder = test::adminConnection(m_server);
  test::exec(*holder, "START TRANSACTION");
  test::exec(*holder, "SELECT * FROM gone.log WHERE qsoid=5 FOR UPDATE");

  // The timeouts shortened for the test: a read timeout of 3 s, lock waits of 1 s.
  MySqlTimeouts t;
  t.connect = 5;
  t.read = t.write = 3;
  t.lockWait = 1;
  MySqlLogbookCheck check = checkMySqlLogbook(test::paramsFor(m_server, "gone"), t);
  ASSERT_TRUE(check.ok()) << check.serverText;
  MySqlSource source(check.connection, "gone", check.version);
  test::RecordingSink sink;
  const RunResult r = runUpdate(source, o, sink);
  EXPECT_TRUE(r.finished);
  EXPECT_FALSE(r.logbookGivenUp);
  EXPECT_TRUE(check.connection->isOpen());
  ASSERT_EQ(sink.warnings.size(), 1);
  EXPECT_TRUE(sink.warnings[0].startsWith("1" + T("errsqlupd"))) << sink.warnings[0].toStdString();
  EXPECT_NE(sink.results.indexOf(" (v2): 19" + T("tbresupdmgr")), -1) << sink.results.toStdString();

  // The lock goes; nothing the run counted as failed arrives later.
  test::exec(*holder, "COMMIT");
  holder.reset();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  auto reader = test::adminConnection(m_server);
  for (int i = 1; i <= 20; ++i) {
    EXPECT_EQ(test::mysqlRoutesOf(*reader, "gone", std::to_string(i)),
              std::vector<std::string>{i == 5 ? "NULL" : "DJ9MGR"})
        << "qsoid " << i;
  }
}

}  // namespace
}  // namespace kovrin
