// The whole update run on a MySQL logbook from the main window, against the
// private server that scripts/test starts.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <algorithm>
#include <cctype>
#include <map>

#include "app/backend.h"
#include "app/mform.h"
#include "app/procmgr.h"
#include "common/appstate.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/cipher.h"
#include "mysql_fixture.h"
#include "runwindow.h"
#include "support/qttest.h"
#include "support/testutil.h"

using namespace kovrin;
using kovrin::test::meterVisible;
using kovrin::test::tbres;
using kovrin::test::theForm;

namespace {

// Notes the results box at each box, to tell what came first.
class ResultsAtBox : public kit::Scripted {
 public:
  bool messageBox(kit::Icon icon, kit::Buttons buttons, const QString& text, const QString& title,
                  bool systemModal) override {
    shown.push_back(tbres());
    return Scripted::messageBox(icon, buttons, text, title, systemModal);
  }
  std::vector<QString> shown;
};

// The QSOs of the reviewed SQLite run as rows of a MySQL logbook: the same
// calls, routes, dates and values, the identifiers as numbers.
std::vector<test::MyQso> ruleQsosForMySql(int version) {
  std::vector<test::MyQso> out;
  for (const test::FixtureQso& f : test::ruleQsos(version)) {
    test::MyQso q;
    q.call = f.call;
    q.comment = f.comment;
    q.band = f.band;
    q.mode = f.mode;
    q.date = f.date;
    q.time = version == 1 ? f.time : (f.time + "00").substr(0, 6);
    q.freq = f.freq;
    q.op = f.op;
    q.qslvia = f.qslvia;
    q.txpwr = f.txpwr.empty() ? std::nullopt : std::optional<std::string>(f.txpwr);
    q.qsoid = f.qsoid.rfind("id-", 0) == 0 ? f.qsoid.substr(3) : f.qsoid;
    out.push_back(q);
  }
  return out;
}

class MySqlRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(theForm());
    ASSERT_TRUE(m_dir.isValid());
    std::string why;
    auto s = test::testServer(&why);
    ASSERT_TRUE(s) << why;
    m_server = *s;
    m_admin = test::adminConnection(m_server);
    ASSERT_TRUE(m_admin->isOpen());
    resetAppState();
    app().APPDIR = m_dir.path();
    lang().SetLang("EN");
    m_script = std::make_unique<ResultsAtBox>();
    for (const char* name : {"dpfrom", "dpto"}) {
      auto* p = kit::control<kit::DatePicker>("mForm", name);
      const QSignalBlocker block(p);
      p->setValue(QDate());
    }
    kit::control<QCheckBox>("mForm", "cblotw")->setChecked(true);
    kit::control<QCheckBox>("mForm", "cbeqsl")->setChecked(true);
    kit::control<QLabel>("mForm", "tbres")->setText("    ");
    for (const char* b : {"brun", "beout"})
      kit::control<QPushButton>("mForm", b)->setEnabled(false);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    m_db = std::string("run_") + info->name();
    std::transform(m_db.begin(), m_db.end(), m_db.begin(),
                   [](unsigned char c) { return std::isalnum(c) ? char(std::tolower(c)) : '_'; });
    m_db = m_db.substr(0, 60);
  }
  void TearDown() override {
    app().OSERVER.reset();
    m_script.reset();
    if (m_admin) m_admin->query("DROP DATABASE IF EXISTS `" + m_db + "`");
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // The reviewed QSOs in a MySQL logbook, their manager table, the output in
  // a folder of its own, and the connection open and checked.
  void prepare(int version) {
    m_version = version;
    ASSERT_TRUE(test::makeMySqlLogbook(*m_admin, m_db, version, ruleQsosForMySql(version)));
    AppState& a = app();
    a.USEMYSQL = true;
    a.MSQLSERVER = QString::fromStdString(m_server.host);
    a.MSQLPORT = QString::number(m_server.port);
    a.MSQLDB = QString::fromStdString(m_db);
    a.MSQLUSER = QString::fromStdString(m_server.user);
    a.MSQLPASS = QString::fromStdString(storePassword(m_server.password));
    a.MGRFILE = path("mgr.dbf");
    QDir().mkpath(path("Ausgabe"));
    a.DBFOFILE = path("Ausgabe/qsl.dbf");
    a.CSVOFILE = csvPathFor(a.DBFOFILE);
    a.MGROK = a.OUTOK = true;
    ASSERT_TRUE(test::makeManagerTable(a.MGRFILE, test::ruleManagers()));
    ASSERT_TRUE(test::flagDeletedManagerEntry(a.MGRFILE));
    ASSERT_TRUE(CONNECTMYSQL());
    ASSERT_EQ(a.SQLVERS, version);
    ASSERT_EQ(a.STATFLAG, StatusState::Ready);
    m_script->clear();
  }

  std::vector<std::string> routes(int id) {
    return test::mysqlRoutesOf(*m_admin, m_db, std::to_string(id));
  }
  QString line(int k, const QString& count, const char* key) const {
    const QString v = m_version == 1 ? " (v1): " : " (v2): ";
    const QString s =
        k == 6 || k == 7 ? app().DBFOFILE + ": " : "MySQL-DB: " + QString::fromStdString(m_db) + v;
    return s + count + T(key);
  }
  // The logbook must be connected again: no connection, the error state.
  void expectGivenUp() {
    EXPECT_EQ(app().OSERVER, nullptr);
    EXPECT_EQ(app().STATFLAG, StatusState::Error);
    EXPECT_FALSE(kit::control<QPushButton>("mForm", "brun")->isEnabled());
  }

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/Kovrin MySQL \u00e4-XXXXXX")};
  std::unique_ptr<ResultsAtBox> m_script;
  test::MySqlServer m_server;
  std::unique_ptr<MySqlConnection> m_admin;
  std::string m_db;
  int m_version = 2;
};

class MySqlRunVersionTest : public MySqlRunTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(MySqlRunVersionTest, WholeRunMatchesTheReviewedFiles) {
  const int v = GetParam();
  prepare(v);
  // An output of an earlier run is backed up; the logbook is not.
  ASSERT_TRUE(test::writeFile(app().CSVOFILE, "old\r\n"));
  EXPECT_TRUE(PROCMGR());
  EXPECT_TRUE(m_script->boxes().empty());
  EXPECT_FALSE(meterVisible());
  EXPECT_TRUE(kit::control<QPushButton>("mForm", "brun")->isEnabled());
  EXPECT_TRUE(kit::control<QPushButton>("mForm", "beout")->isEnabled());
  const QStringList backups = QDir(path("Backup")).entryList(QDir::Files);
  ASSERT_EQ(backups.size(), 1) << backups.join(' ').toStdString();
  EXPECT_TRUE(backups[0].startsWith("qsl_") && backups[0].endsWith(".csv"));

  // The result lines: one changed row per statement (nine of them; the two
  // rows that DL1KKK's statements each touch count once each), the label of
  // the database.
  const QString date = formatDate(QDate::currentDate());
  const QString expected = T("tbresval") + "\r\n" + line(2, "17", "tbresexp") + "\r\n" +
                           app().MGRFILE + ": 12" + T("tbreslupd") + date + ".\r\n" +
                           line(4, "9", "tbresupdmgr") + "\r\n" + line(5, "1", "tbresusemgr") +
                           "\r\n" + line(6, "8", "tbresupdmgr") + "\r\n" +
                           line(7, "17", "tbresrecs") + "\r\n" + T("tbrestime");
  const QString shown = tbres();
  EXPECT_EQ(shown.left(expected.size()), expected);
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\ds$").match(shown.mid(expected.size())).hasMatch())
      << shown.mid(expected.size()).toStdString();

  // The logbook on the server.
  const std::map<int, std::vector<std::string>> want = {{1, {""}},
                                                        {2, {"DL2XYZ"}},
                                                        {3, {"BUREAU,DL2XYZ"}},
                                                        {4, {"QSL VIA DL2XYZ"}},
                                                        {5, {"DL9ZZ"}},
                                                        {6, {"BUREAU"}},
                                                        {7, {""}},
                                                        {8, {"DIRECT"}},
                                                        {9, {"BUREAU OR DIRECT,DL2XYZ/QRP"}},
                                                        {10, {"dl1jjj"}},
                                                        {11, {"DL3KK", "DL3KK"}},
                                                        {13, {"EQSL;LOTW"}},
                                                        {14, {"NULL"}},
                                                        {15, {"DL2XYZ,BUREAU"}},
                                                        {16, {"PA9MGR"}},
                                                        {17, {"\xC3\xBC-QSL"}}};
  for (const auto& [id, r] : want) EXPECT_EQ(routes(id), r) << "qsoid " << id;

  // Whole files against the reviewed ones (the table's header date aside).
  test::expectReviewedOutput(QStringLiteral(KOVRIN_RUN_DATA), QString("mysql_run_v%1").arg(v));
  EXPECT_FALSE(QFile::exists(path("kovrin.ntx")));
  EXPECT_FALSE(QFile::exists(path("tmp.dbf")));

  // The connection stays for the next run.
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(PROCMGR());
  EXPECT_TRUE(m_script->boxes().empty());
}

INSTANTIATE_TEST_SUITE_P(Versions, MySqlRunVersionTest, ::testing::Values(1, 2));

TEST_F(MySqlRunTest, ThreeFailedWriteBacksAreReportedOnceAfterTheResults) {
  prepare(2);
  test::exec(*m_admin, "CREATE TRIGGER `" + m_db + "`.refuse BEFORE UPDATE ON `" + m_db +
                           "`.log FOR EACH ROW IF NEW.qsoid IN (2, 3, 5) THEN BEGIN "
                           "DECLARE m VARCHAR(64); SET m = CONCAT('refused ', NEW.qsoid); "
                           "SIGNAL SQLSTATE '45000' SET MESSAGE_TEXT = m; END; END IF");
  EXPECT_TRUE(PROCMGR());
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(boxes[0].title, "Kovrin - " + T("msgwarn"));
  // The last refused QSO in callsign order is DL1EE.
  EXPECT_EQ(boxes[0].text, "3" + T("errsqlupd") + "\r\n\r\nSQLite/MySQL-Error: refused 5");
  // Shown after the results were complete.
  ASSERT_EQ(m_script->shown.size(), 1u);
  EXPECT_TRUE(m_script->shown[0].contains(T("tbrestime"))) << m_script->shown[0].toStdString();
  EXPECT_NE(tbres().indexOf(line(4, "6", "tbresupdmgr")), -1) << tbres().toStdString();
  EXPECT_NE(tbres().indexOf(line(6, "5", "tbresupdmgr")), -1) << tbres().toStdString();
  // The refused rows keep their routes, the others were written.
  EXPECT_EQ(routes(2), std::vector<std::string>{"dl1bbb "});
  EXPECT_EQ(routes(3), std::vector<std::string>{"Bureau"});
  EXPECT_EQ(routes(16), std::vector<std::string>{"PA9MGR"});
  // A refusal is no lost connection: it stays for the next run.
  ASSERT_NE(app().OSERVER, nullptr);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
}

TEST_F(MySqlRunTest, NoQsoInTheRangeGivesErrsqlrecAndGivesTheConnectionUp) {
  prepare(2);
  for (const char* name : {"dpfrom", "dpto"}) {
    auto* p = kit::control<kit::DatePicker>("mForm", name);
    const QSignalBlocker block(p);
    p->setValue(QDate(2030, 1, 1));
  }
  EXPECT_FALSE(PROCMGR());
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
  EXPECT_EQ(boxes[0].text, T("errsqlrec"));
  EXPECT_EQ(boxes[0].title, "Kovrin - " + T("msgerror"));
  EXPECT_EQ(tbres(), "");
  EXPECT_FALSE(meterVisible());
  EXPECT_FALSE(QFile::exists(app().DBFOFILE));
  expectGivenUp();
}

TEST_F(MySqlRunTest, FailedSelectionShowsTheServersTextAndGivesTheConnectionUp) {
  prepare(1);
  test::exec(*m_admin, "ALTER TABLE `" + m_db + "`.log CHANGE band band_x VARCHAR(10)");
  EXPECT_FALSE(PROCMGR());
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
  EXPECT_EQ(boxes[0].title, "Kovrin - MySQL-Error");
  EXPECT_TRUE(boxes[0].text.startsWith(T("errsqlqry") + "\r\n\r\nERROR:\r\n"))
      << boxes[0].text.toStdString();
  EXPECT_TRUE(boxes[0].text.contains("band")) << boxes[0].text.toStdString();
  EXPECT_EQ(tbres(), "");
  EXPECT_FALSE(meterVisible());
  expectGivenUp();
}
