// The MySQL backend from the main window: the backend switch, the connection
// and its check, the five parameter handlers and the stored password, against
// the private server that scripts/test starts.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cctype>

#include "app/appstate.h"
#include "app/backend.h"
#include "app/inputs.h"
#include "app/mainproc.h"
#include "app/mform.h"
#include "app/settings.h"
#include "fixtures.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "logbook/cipher.h"
#include "logbook/mysqlclient.h"
#include "mysql_fixture.h"
#include "support/mainform_fixture.h"
#include "support/testutil.h"

namespace kovrin {
namespace {

const QString kErrorTitle = QStringLiteral("Kovrin - MySQL-Error");

class MySqlBackendTest : public test::MainFormFixture, protected test::MySqlTestBed {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    openTestBed();
    ASSERT_TRUE(m_dir.isValid());
    showForm();
    m_db = testDatabase("ui_");
  }
  void TearDown() override {
    app().OSERVER.reset();
    dropTestDatabases();
    MainFormFixture::TearDown();
  }

  void makeLogbook(int version) {
    ASSERT_TRUE(test::makeMySqlLogbook(
        *m_admin, m_db, version,
        {{.call = "DL1ABC", .qsoid = "1"}, {.call = "F5XYZ", .qsoid = "2"}}));
  }
  // The parameters of the test server, the password in its stored form.
  void pointAtServer() {
    AppState& a = app();
    a.MSQLSERVER = QString::fromStdString(m_server.host);
    a.MSQLPORT = QString::number(m_server.port);
    a.MSQLDB = QString::fromStdString(m_db);
    a.MSQLUSER = QString::fromStdString(m_server.user);
    a.MSQLPASS = QString::fromStdString(storePassword(m_server.password));
  }
  // A manager table and an output path that pass their checks.
  void validTables() {
    ASSERT_TRUE(test::makeManagerTable(m_dir.filePath("mgr.dbf"), {{"DL1ABC", "DJ2XY"}}));
    app().MGRFILE = m_dir.filePath("mgr.dbf");
    app().DBFOFILE = m_dir.filePath("out.dbf");
    app().MGROK = app().OUTOK = true;
  }

  QAction* action(const char* name) { return ctl<QAction>(name); }
  std::vector<kit::Scripted::Call> inputs() const {
    std::vector<kit::Scripted::Call> out;
    for (const auto& c : m_kit.calls())
      if (c.kind == kit::Scripted::Kind::Input) out.push_back(c);
    return out;
  }

  std::string m_db;
  QTemporaryDir m_dir;
};

TEST_F(MySqlBackendTest, EachFailedStepShowsItsBoxAndLeavesNoConnection) {
  const std::string d = "`" + m_db + "`";
  struct Case {
    const char* what;
    std::vector<std::string> setup;  // after a fresh version 2 logbook
    QString port;                    // empty: the server's
    std::string database;            // empty: the test's
    const char* key;
    bool serverText;
    const char* serverSays;
  };
  const std::vector<Case> cases = {
      {"nothing listens on the port", {}, "1", {}, "errsqlconn", true, "connect"},
      {"wrong database", {}, {}, "no_such_db_here", "errsqldb", true, "no_such_db_here"},
      {"no log table",
       {"DROP TABLE " + d + ".log", "CREATE TABLE " + d + ".qsos (qsoid INT)"},
       {},
       {},
       "errsqltable",
       false,
       ""},
      {"a logbook table but no log",
       {"RENAME TABLE " + d + ".log TO " + d + ".logbook"},
       {},
       {},
       "errsqlqry",
       true,
       "log"},
      {"empty log table", {"DELETE FROM " + d + ".log"}, {}, {}, "errsqlrecs", false, ""},
      {"one column too many",
       {"ALTER TABLE " + d + ".log ADD COLUMN one_more INT"},
       {},
       {},
       "errsqlfields",
       false,
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeLogbook(2);
    for (const std::string& sql : c.setup) test::exec(*m_admin, sql);
    pointAtServer();
    validTables();
    if (!c.port.isEmpty()) app().MSQLPORT = c.port;
    if (!c.database.empty()) app().MSQLDB = QString::fromStdString(c.database);
    app().USEMYSQL = true;
    // A connection left from before is given up, whatever the outcome.
    app().OSERVER = std::make_shared<MySqlConnection>();
    m_kit.clear();

    EXPECT_FALSE(CONNECTMYSQL());
    const auto boxes = m_kit.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_EQ(boxes[0].title, kErrorTitle);
    const QString addition = QStringLiteral("\r\n\r\nERROR:\r\n");
    if (c.serverText) {
      ASSERT_TRUE(boxes[0].text.startsWith(T(c.key) + addition)) << boxes[0].text.toStdString();
      EXPECT_GT(boxes[0].text.size(), (T(c.key) + addition).size());
      EXPECT_TRUE(boxes[0].text.contains(QString::fromLatin1(c.serverSays)))
          << boxes[0].text.toStdString();
    } else {
      EXPECT_EQ(boxes[0].text, T(c.key));
    }
    EXPECT_EQ(app().OSERVER, nullptr);
    EXPECT_EQ(app().STATFLAG, StatusState::Error);
    EXPECT_FALSE(ctl<QPushButton>("brun")->isEnabled());
    EXPECT_FALSE(action("conprun")->isEnabled());
  }
}

TEST_F(MySqlBackendTest, SuccessFindsTheVersionAndDecidesReadyOrSelect) {
  for (int version : {1, 2}) {
    for (bool tables : {true, false}) {
      SCOPED_TRACE(testing::Message() << "version " << version << " tables " << tables);
      makeLogbook(version);
      pointAtServer();
      app().USEMYSQL = true;
      app().SQLVERS = 3 - version;
      app().MGROK = app().OUTOK = false;
      if (tables) validTables();
      m_kit.clear();

      EXPECT_TRUE(CONNECTMYSQL());
      EXPECT_TRUE(m_kit.boxes().empty());
      ASSERT_NE(app().OSERVER, nullptr);
      EXPECT_TRUE(app().OSERVER->isOpen());
      EXPECT_EQ(app().SQLVERS, version);
      if (tables) {
        EXPECT_EQ(app().STATFLAG, StatusState::Ready);
        EXPECT_TRUE(ctl<QPushButton>("brun")->isEnabled());
        // The ready text names the backend and the version.
        const QString state = ctl<QLabel>("StatusText")->text();
        EXPECT_TRUE(state.contains("MySQL")) << state.toStdString();
        EXPECT_TRUE(state.contains(QString::number(version))) << state.toStdString();
      } else {
        EXPECT_EQ(app().STATFLAG, StatusState::Select);
        EXPECT_FALSE(ctl<QPushButton>("brun")->isEnabled());
      }
    }
  }
}

TEST_F(MySqlBackendTest, ChoosingMySqlConnectsAndSqliteClosesTheConnection) {
  makeLogbook(2);
  pointAtServer();
  validTables();
  app().MGROK = app().OUTOK = false;  // the switch checks them again

  SETSQLDB(2);
  EXPECT_TRUE(app().USEMYSQL);
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(action("pumysql")->isChecked());
  const std::weak_ptr<MySqlConnection> first = app().OSERVER;

  // Choosing it again while it is active opens a new connection.
  SETSQLDB(2);
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);

  const std::weak_ptr<MySqlConnection> second = app().OSERVER;
  SETSQLDB(1);
  EXPECT_FALSE(app().USEMYSQL);
  EXPECT_EQ(app().OSERVER, nullptr);
  EXPECT_TRUE(second.expired());
  EXPECT_TRUE(m_kit.boxes().empty());

  // A failed connection on the switch shows its box, then the switch's
  // final state: select.
  app().MSQLDB = QStringLiteral("no_such_db_here");
  SETSQLDB(2);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].title, kErrorTitle);
  EXPECT_TRUE(m_kit.boxes()[0].text.startsWith(T("errsqldb")));
  EXPECT_EQ(app().OSERVER, nullptr);
  EXPECT_EQ(app().STATFLAG, StatusState::Select);
}

TEST_F(MySqlBackendTest, TextParametersReconnectOnAConfirmedValueOnly) {
  makeLogbook(2);
  validTables();
  struct Case {
    const char* what;
    void (*handler)();
    const char* item;
    const char* prompt;
    QString title;
    QString prefix;
    QString AppState::*value;
  };
  const std::vector<Case> cases = {
      {"server", SETMSSERVER, "conmsserver", "getmsqlserver", "Kovrin - MySQL-Server",
       "Server : ", &AppState::MSQLSERVER},
      {"port", SETMSPORT, "conmsport", "getmsqlport", "Kovrin - MySQL-Port",
       "Port : ", &AppState::MSQLPORT},
      {"database", SETMSDB, "conmsdb", "getmsqldb", "Kovrin - MySQL-DB",
       "DB-Name : ", &AppState::MSQLDB},
      {"user", SETMSUSER, "conmsuser", "getmsqluser", "Kovrin - MySQL-User",
       "User : ", &AppState::MSQLUSER},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    pointAtServer();
    SETSQLDB(2);
    ASSERT_NE(app().OSERVER, nullptr);
    const QString good = app().*(c.value);

    // Cancel and blanks change nothing and do not reconnect.
    for (const QString& answer : {QString(), QStringLiteral("   ")}) {
      const std::shared_ptr<MySqlConnection> before = app().OSERVER;
      m_kit.clear();
      m_kit.answerText(answer);
      c.handler();
      ASSERT_EQ(inputs().size(), 1u);
      EXPECT_EQ(inputs()[0].text, T(c.prompt));
      EXPECT_EQ(inputs()[0].title, c.title);
      EXPECT_EQ(inputs()[0].initial, good);
      EXPECT_EQ(app().*(c.value), good);
      EXPECT_EQ(app().OSERVER, before);
      EXPECT_TRUE(m_kit.boxes().empty());
    }

    // A wrong value: stored, shown, and the connection fails with its box.
    m_kit.clear();
    const QString wrong =
        c.value == &AppState::MSQLPORT ? QStringLiteral("1") : QStringLiteral("no_such_thing");
    m_kit.answerText(QStringLiteral("  ") + wrong + QStringLiteral(" "));
    c.handler();
    EXPECT_EQ(app().*(c.value), wrong);
    EXPECT_EQ(action(c.item)->text(), c.prefix + wrong);
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_EQ(m_kit.boxes()[0].title, kErrorTitle);
    EXPECT_EQ(app().OSERVER, nullptr);
    EXPECT_EQ(app().STATFLAG, StatusState::Error);

    // The good value again: connected and ready.
    m_kit.clear();
    m_kit.answerText(good);
    c.handler();
    EXPECT_TRUE(m_kit.boxes().empty());
    ASSERT_NE(app().OSERVER, nullptr);
    EXPECT_EQ(app().STATFLAG, StatusState::Ready);
    EXPECT_EQ(action(c.item)->text(), c.prefix + good);

    // The unchanged value reconnects too.
    const std::weak_ptr<MySqlConnection> before = app().OSERVER;
    m_kit.clear();
    m_kit.answerText(good);
    c.handler();
    ASSERT_NE(app().OSERVER, nullptr);
    EXPECT_TRUE(before.expired());
    EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  }
}

// A port outside 1-65535 is refused before any connection is tried, with
// the reason in the connection box: also the server's own port plus 65536,
// which cut to 16 bits would reach the server. Text that holds no number
// still leaves the port to the library.
TEST_F(MySqlBackendTest, PortOutsideThePortsIsRefusedWithTheReason) {
  makeLogbook(2);
  validTables();
  const struct {
    QString answer;
    const char* reason;  // null: no refusal of the port
  } cases[] = {
      {"70000", "Port 70000 is out of range: a port is a number from 1 to 65535"},
      {QString::number(m_server.port + 65536),
       "is out of range: a port is a number from 1 to 65535"},
      {"-1", "Port -1 is out of range: a port is a number from 1 to 65535"},
      {"abc", nullptr},
  };
  const QString addition = QStringLiteral("\r\n\r\nERROR:\r\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    pointAtServer();
    SETSQLDB(2);
    ASSERT_NE(app().OSERVER, nullptr);
    m_kit.clear();
    m_kit.answerText(c.answer);
    SETMSPORT();
    EXPECT_EQ(app().MSQLPORT, c.answer);
    EXPECT_EQ(action("conmsport")->text(), "Port : " + c.answer);
    const auto boxes = m_kit.boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_EQ(boxes[0].title, kErrorTitle);
    EXPECT_TRUE(boxes[0].text.startsWith(T("errsqlconn") + addition))
        << boxes[0].text.toStdString();
    if (c.reason) {
      EXPECT_TRUE(boxes[0].text.endsWith(QString::fromLatin1(c.reason)))
          << boxes[0].text.toStdString();
    } else {
      EXPECT_FALSE(boxes[0].text.contains("is out of range")) << boxes[0].text.toStdString();
    }
    EXPECT_EQ(app().OSERVER, nullptr);
    EXPECT_EQ(app().STATFLAG, StatusState::Error);
    EXPECT_FALSE(ctl<QPushButton>("brun")->isEnabled());
  }
}

TEST_F(MySqlBackendTest, PasswordIsKeptOnlyInItsStoredForm) {
  makeLogbook(2);
  validTables();
  pointAtServer();
  const std::string secret = m_server.password;
  const QString secretText = QString::fromStdString(secret);
  app().MSQLPASS = QString::fromStdString(storePassword("wrong one"));
  SETSQLDB(2);
  ASSERT_EQ(m_kit.boxes().size(), 1u);  // the wrong password is refused
  EXPECT_TRUE(m_kit.boxes()[0].text.startsWith(T("errsqlconn")));
  EXPECT_EQ(app().OSERVER, nullptr);

  // Blanks only and cancel keep the stored password and do not connect.
  const QString storedWrong = app().MSQLPASS;
  for (const QString& answer : {QString(), QStringLiteral("  ")}) {
    m_kit.clear();
    m_kit.answerText(answer);
    SETMSPASS();
    ASSERT_EQ(inputs().size(), 1u);
    EXPECT_EQ(inputs()[0].initial, QString());  // never shown, not even stored
    EXPECT_TRUE(m_kit.boxes().empty());
    EXPECT_EQ(app().MSQLPASS, storedWrong);
  }

  // With a trailing blank it is another password: stored as typed, refused.
  m_kit.clear();
  m_kit.answerText(secretText + " ");
  SETMSPASS();
  EXPECT_EQ(readStoredPassword(app().MSQLPASS.toStdString()), secret + " ");
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(app().OSERVER, nullptr);

  // The right one: the prompt and title, a stored form that is not the
  // password, a connection, and a caption that never changes.
  m_kit.clear();
  m_kit.answerText(secretText);
  SETMSPASS();
  ASSERT_EQ(inputs().size(), 1u);
  EXPECT_EQ(inputs()[0].text, T("getmsqlpass"));
  EXPECT_EQ(inputs()[0].title, "Kovrin - MySQL-Pass");
  EXPECT_TRUE(m_kit.boxes().empty());
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_EQ(app().MSQLPASS.toStdString(), storePassword(secret));
  EXPECT_FALSE(app().MSQLPASS.contains(secretText));
  EXPECT_EQ(action("conmspass")->text(), "Pass : <encrypted>");

  // Neither the settings file nor any caption or box of the window holds it.
  SAVESETTINGS();
  QSettings stored(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
  stored.sync();
  EXPECT_EQ(stored.value("MySQLPass").toString(), app().MSQLPASS);
  const QByteArray file = test::readFile(stored.fileName());
  ASSERT_FALSE(file.isEmpty()) << stored.fileName().toStdString();
  EXPECT_FALSE(file.contains(QByteArray::fromStdString(secret)));
  for (QAction* a : mForm()->findChildren<QAction*>())
    EXPECT_FALSE(a->text().contains(secretText)) << a->objectName().toStdString();
  for (const auto& c : m_kit.calls()) {
    EXPECT_FALSE(c.text.contains(secretText));
    EXPECT_FALSE(c.initial.contains(secretText));
  }
}

TEST_F(MySqlBackendTest, SavedMySqlBackendConnectsAtStartAndTheCloseLetsItGo) {
  makeLogbook(2);
  validTables();
  pointAtServer();
  app().USEMYSQL = true;
  SETMGRFILE(false);  // the settings keep the paths as shown
  SETOUTFILE(false);
  SAVESETTINGS();  // the state of an earlier run
  delete mForm();
  startState();
  DEFINEMFORM();
  ACTIVATEMFORM();
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_TRUE(app().USEMYSQL);
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_TRUE(app().MGROK) << app().MGRFILE.toStdString();
  EXPECT_TRUE(app().OUTOK) << app().DBFOFILE.toStdString();
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(ctl<QPushButton>("brun")->isEnabled());
  EXPECT_GT(app().OSERVER->serverVersionNumber(), 10000ul);

  // The close routine lets the connection go.
  const std::weak_ptr<MySqlConnection> held = app().OSERVER;
  APPCLOSE();
  EXPECT_EQ(app().OSERVER, nullptr);
  EXPECT_TRUE(held.expired());
  EXPECT_EQ(m_exits, std::vector<int>{0});
}

TEST_F(MySqlBackendTest, AboutBoxNamesTheServerVersionOnlyWhileConnected) {
  // The program's own services, as the start sets them.
  delete mForm();
  startUp();
  startState();
  showForm();
  makeLogbook(2);
  pointAtServer();
  validTables();
  auto aboutLine = [] {
    QString line;
    QTimer::singleShot(0, [&line] {
      if (QWidget* f = abForm()) {
        const QString text = f->findChild<QLabel*>("lblab")->text();
        for (const QString& l : text.split('\n'))
          if (l.contains("SQLite3-Version")) line = l;
      }
      CLOSEABOUT();
    });
    SHOWABOUT();
    return line;
  };
  EXPECT_FALSE(aboutLine().contains("MySQL-Version")) << aboutLine().toStdString();

  SETSQLDB(2);
  ASSERT_NE(app().OSERVER, nullptr);
  const unsigned long v = app().OSERVER->serverVersionNumber();
  ASSERT_GT(v, 10000ul);
  const QString line = aboutLine();
  EXPECT_TRUE(line.endsWith("     MySQL-Version: " + mysqlVersionText(v))) << line.toStdString();

  // A failed connection leaves none to ask.
  m_kit.answerText("no_such_db_here");
  SETMSDB();
  EXPECT_EQ(app().OSERVER, nullptr);
  EXPECT_FALSE(aboutLine().contains("MySQL-Version"));
}

}  // namespace
}  // namespace kovrin
