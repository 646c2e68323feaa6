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
#include <optional>

#include "app/appstate.h"
#include "app/backend.h"
#include "app/inputs.h"
#include "app/mform.h"
#include "app/procmgr.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/cipher.h"
#include "logbook/mysqlsource.h"
#include "logbook/run.h"
#include "mysql_fixture.h"
#include "recordingsink.h"
#include "runwindow.h"
#include "support/mainform_fixture.h"
#include "support/qttest.h"
#include "support/testutil.h"

using namespace kovrin;
using kovrin::test::meterVisible;
using kovrin::test::resetRunControls;
using kovrin::test::resetSharedForm;
using kovrin::test::sharedForm;
using kovrin::test::tbres;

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

class MySqlRunTest : public ::testing::Test, protected test::MySqlTestBed {
 protected:
  void SetUp() override {
    ASSERT_TRUE(sharedForm());
    ASSERT_TRUE(m_dir.isValid());
    openTestBed();
    resetSharedForm(m_dir.path(), QDate());
    m_script = std::make_unique<ResultsAtBox>();
    resetRunControls();
    m_db = testDatabase("run_");
  }
  void TearDown() override {
    app().OSERVER.reset();
    m_script.reset();
    dropTestDatabases();
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // The settings of the test server's logbook.
  void useMySql(AppState& a) const {
    a.USEMYSQL = true;
    a.MSQLSERVER = QString::fromStdString(m_server.host);
    a.MSQLPORT = QString::number(m_server.port);
    a.MSQLDB = QString::fromStdString(m_db);
    a.MSQLUSER = QString::fromStdString(m_server.user);
    a.MSQLPASS = QString::fromStdString(storePassword(m_server.password));
  }

  // The reviewed QSOs in a MySQL logbook, their manager table, the output in
  // a folder of its own, and the connection open and checked.
  void prepare(int version) {
    m_version = version;
    ASSERT_TRUE(test::makeMySqlLogbook(*m_admin, m_db, version, ruleQsosForMySql(version)));
    AppState& a = app();
    useMySql(a);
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

// The same QSOs in an SQLite logbook and in its copy on the server: both
// runs write the same bytes, texts in code page 437 with the same rule for
// a character it lacks, the long comment cut at its width on a whole
// character.
TEST_P(MySqlRunVersionTest, SameQsosGiveTheSameFilesAsFromAnSqliteLogbook) {
  const int v = GetParam();
  struct Row {
    const char* call;
    std::string comment;
    std::string myName;
    std::optional<std::string> route;
  };
  const std::string cut = std::string(47, '-') +
                          "\xC3\xBC"
                          "ber alles";  // ü at the 48th
  const std::vector<Row> rows = {
      {"DL1AAA",
       "Gr\xC3\xBC\xC3\x9F"
       "e von M\xC3\xBCller",
       "J\xC3\xBCrgen", std::nullopt},
      {"DL2BBB", "5 \xE2\x82\xAC f\xC3\xBCr Porto", "Hans", std::string("")},
      {"OZ1CCC", "S\xC3\xB8ren, \xC3\x86r\xC3\xB8", "S\xC3\xB8ren", std::string("BUREAU")},
      {"SP1DDD",
       "\xC5\x81\xC3\xB3"
       "d\xC5\xBA \xF0\x9F\x93\xBB",
       "Hans", std::nullopt},
      {"DL3EEE", cut, "Hans", std::string("via M\xC3\xBCller")},
      {"OE5FFF", "", "\xC3\x96zt\xC3\xBCrk", std::string("")},
      // Extended by their managers: the logbook's own characters stay.
      {"OZ1GGG", "", "Hans", std::string("via S\xC3\xB8ren")},
      {"DL4HHH", "", "Hans", std::string("Bureau \xC3\x98 \xE2\x82\xAC")},
      {"SP9III", "", "Hans", std::string("via \xC5\x81ukasz")},
      {"BY1JJJ", "", "Hans", std::string("\xE4\xB8\xAD\xE6\x96\x87 route")},
      {"JA1KKK", "", "Hans", std::string("QSL \xF0\x9F\x93\xAE")},
  };
  std::vector<test::FixtureQso> sqliteQsos;
  std::vector<test::MyQso> mysqlQsos;
  int id = 0;
  for (const Row& r : rows) {
    ++id;
    test::FixtureQso f;
    f.call = r.call;
    f.comment = r.comment;
    f.myName = r.myName;
    f.qslvia = r.route;
    f.date = std::to_string(20230200 + id);
    f.time = std::to_string(100000 + id * 100);  // 10:01:00, 10:02:00, ...
    f.qsoid = std::to_string(id);
    sqliteQsos.push_back(f);
    mysqlQsos.push_back({.call = f.call,
                         .comment = f.comment,
                         .date = f.date,
                         .time = f.time,
                         .freq = f.freq,
                         .op = f.op,
                         .qslvia = f.qslvia,
                         .txpwr = f.txpwr,
                         .qsoid = f.qsoid,
                         .myName = f.myName});
  }
  AppState& a = app();
  a.MGRFILE = path("mgr.dbf");
  ASSERT_TRUE(test::makeManagerTable(a.MGRFILE, {{"DL2BBB",
                                                  "DK\x8e"
                                                  "A"},
                                                 {"OE5FFF", "OE5\x81"},
                                                 {"OZ1GGG", "OZ9ZZZ"},
                                                 {"DL4HHH", "DL2ABC"},
                                                 {"SP9III", "SP9XYZ"},
                                                 {"BY1JJJ", "M0MGR"},
                                                 {"JA1KKK", "JA1MGR"}}));
  // What both logbooks must hold afterwards, by identifier.
  const std::map<std::string, std::string> extended = {
      {"7", "VIA S\xC3\xB8REN,OZ9ZZZ"},
      {"8", "BUREAU \xC3\x98 \xE2\x82\xAC,DL2ABC"},
      {"9", "VIA \xC5\x81UKASZ,SP9XYZ"},
      {"10", "\xE4\xB8\xAD\xE6\x96\x87 ROUTE,M0MGR"},
      {"11", "QSL \xF0\x9F\x93\xAE,JA1MGR"}};
  a.DBFOFILE = path("qsl.dbf");
  a.CSVOFILE = csvPathFor(a.DBFOFILE);
  a.MGROK = a.OUTOK = true;
  auto output = [&a] {
    QByteArray table = test::readFile(a.DBFOFILE);
    if (table.size() > 4) table.replace(1, 3, QByteArray(3, '\0'));  // the date of the run
    return std::pair{table, test::readFile(a.CSVOFILE)};
  };

  a.USEMYSQL = false;
  a.SQLFILE = path("log.SQLite");
  a.SQLVERS = v;
  ASSERT_TRUE(test::makeLogbook(a.SQLFILE, v, sqliteQsos));
  ASSERT_TRUE(PROCMGR());
  const auto fromSqlite = output();
  for (const auto& [id, want] : extended)
    EXPECT_EQ(test::routesOf(a.SQLFILE, id), (std::vector<std::optional<std::string>>{want}))
        << "SQLite qsoid " << id;

  ASSERT_TRUE(test::makeMySqlLogbook(*m_admin, m_db, v, mysqlQsos));
  useMySql(a);
  ASSERT_TRUE(CONNECTMYSQL());
  ASSERT_TRUE(PROCMGR());
  EXPECT_TRUE(m_script->boxes().empty());
  const auto fromMySql = output();

  EXPECT_EQ(fromMySql.first, fromSqlite.first);
  EXPECT_EQ(fromMySql.second, fromSqlite.second);
  for (const auto& [id, want] : extended)
    EXPECT_EQ(test::mysqlRoutesOf(*m_admin, m_db, id), std::vector<std::string>{want})
        << "MySQL qsoid " << id;
  // And those are the labels a label program wants.
  const QByteArray& csv = fromMySql.second;
  for (const QByteArray& want :
       {QByteArray("DL1AAA;Gr\x81\xE1"
                   "e von M\x81ller;"),
        QByteArray(";J\x81rgen;"), QByteArray("DL2BBB;5 ? f\x81r Porto;"),
        QByteArray("OZ1CCC;S\xF8ren, \x92r\xF8;"),
        QByteArray("SP1DDD;?\xA2"
                   "d? ?;"),
        QByteArray(";via M\x81ller;"), QByteArray("DL3EEE;" + QByteArray(47, '-') + "\x81;"),
        QByteArray(";\x99zt\x81rk;"),
        QByteArray(";DK\x8e"
                   "A;"),
        QByteArray(";OE5\x81;")})
    EXPECT_TRUE(csv.contains(want)) << want.toStdString() << "\n" << csv.toStdString();
  EXPECT_FALSE(csv.contains("\xC3")) << csv.toStdString();
  EXPECT_TRUE(fromMySql.first.contains(QByteArray(47, '-') + "\x81"
                                                             "20m"));
}

// A route from the manager table with a letter beyond ASCII: written back
// as UTF-8, read back by the next run as the same route, which then has
// nothing left to change.
TEST_F(MySqlRunTest, NonAsciiManagerRouteIsWrittenBackAsUtf8AndReadBack) {
  prepare(2);
  // ü and Ä in code page 437, as the manager table holds them.
  ASSERT_TRUE(test::makeManagerTable(app().MGRFILE, {{"DL1GGG", "DL2\x81XYZ"},
                                                     {"DL1CCC",
                                                      "\x8e"
                                                      "XY"}}));
  EXPECT_TRUE(PROCMGR());
  EXPECT_TRUE(m_script->boxes().empty())
      << (m_script->boxes().empty() ? std::string() : m_script->boxes()[0].text.toStdString());
  EXPECT_EQ(routes(7), std::vector<std::string>{"DL2\xC3\xBCXYZ"});
  EXPECT_EQ(routes(3), std::vector<std::string>{"BUREAU,\xC3\x84XY"});
  EXPECT_NE(tbres().indexOf(line(4, "2", "tbresupdmgr")), -1) << tbres().toStdString();
  const QByteArray csv = test::readFile(app().CSVOFILE);
  EXPECT_TRUE(csv.contains(";DL2\x81XYZ;")) << csv.toStdString();
  EXPECT_TRUE(csv.contains(";Bureau,\x8eXY;")) << csv.toStdString();

  EXPECT_TRUE(PROCMGR());
  EXPECT_TRUE(m_script->boxes().empty());
  EXPECT_NE(tbres().indexOf(line(4, "0", "tbresupdmgr")), -1) << tbres().toStdString();
  EXPECT_EQ(routes(7), std::vector<std::string>{"DL2\xC3\xBCXYZ"});
  EXPECT_EQ(routes(3), std::vector<std::string>{"BUREAU,\xC3\x84XY"});
}

// A MySQL logbook is never copied: the previous output's copies are the
// run's only backups. Without them the run stops before anything changes,
// and its box names what could not be kept. With nothing to copy, a Backup
// folder that cannot be made stops nothing.
TEST_F(MySqlRunTest, NoBackupOfThePreviousOutputStopsTheRun) {
  enum Refuses { WorkingFolder, BackupFolder, BackupIsAFile, Nothing };
  struct Case {
    const char* what;
    Refuses refuses;
    bool previousOutput;
    const char* language;
  };
  const Case cases[] = {
      {"no Backup folder can be made", WorkingFolder, true, "DE"},
      {"the Backup folder takes no copies", BackupFolder, true, "EN"},
      {"the Backup folder takes no copies", BackupFolder, true, "DE"},
      {"Backup is a plain file", BackupIsAFile, true, "EN"},
      {"Backup is a plain file, nothing to copy", BackupIsAFile, false, "EN"},
      {"the Backup folder takes no copies, nothing to copy", BackupFolder, false, "EN"},
      {"nothing to copy", Nothing, false, "EN"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + " " + c.language);
    QDir(path("work")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("work")));
    prepare(2);
    lang().SetLang(c.language);
    app().APPDIR = path("work");
    QFile::remove(app().DBFOFILE);
    QFile::remove(app().CSVOFILE);
    if (c.previousOutput) {
      ASSERT_TRUE(test::writeFile(app().DBFOFILE, "the previous table"));
      ASSERT_TRUE(test::writeFile(app().CSVOFILE, "the previous lines\r\n"));
    }
    if (c.refuses == BackupIsAFile) {
      ASSERT_TRUE(test::writeFile(path("work/Backup"), "not a folder"));
    } else if (c.refuses != WorkingFolder) {
      ASSERT_TRUE(QDir().mkpath(path("work/Backup")));
    }
    bool done = false;
    if (c.refuses == WorkingFolder || c.refuses == BackupFolder) {
      test::ReadOnlyFolder ro(path(c.refuses == WorkingFolder ? "work" : "work/Backup"));
      ASSERT_TRUE(ro.ok());
      done = PROCMGR();
    } else {
      done = PROCMGR();
    }
    const auto boxes = m_script->boxes();
    if (!c.previousOutput) {
      EXPECT_TRUE(done);
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(routes(2), std::vector<std::string>{"DL2XYZ"});
      continue;
    }
    EXPECT_FALSE(done);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_EQ(boxes[0].title, "Kovrin - " + T("msgerror"));
    EXPECT_EQ(boxes[0].text, T("erroutbackup"));
    EXPECT_TRUE(boxes[0].text.contains(std::string(c.language) == "DE" ? "Ausgabe-Datenbank"
                                                                       : "Output-Database"));
    EXPECT_TRUE(boxes[0].text.contains(std::string(c.language) == "DE" ? "CSV-Datei" : "CSV-File"));
    // Nothing written back, the previous output as it was.
    EXPECT_EQ(routes(2), std::vector<std::string>{"dl1bbb "});
    EXPECT_EQ(routes(7), std::vector<std::string>{""});
    if (c.previousOutput) {
      EXPECT_EQ(test::readFile(app().DBFOFILE), "the previous table");
      EXPECT_EQ(test::readFile(app().CSVOFILE), "the previous lines\r\n");
    } else {
      EXPECT_FALSE(QFile::exists(app().DBFOFILE));
    }
    EXPECT_FALSE(meterVisible());
    // The connection stays: the user frees the folder and runs again.
    EXPECT_NE(app().OSERVER, nullptr);
  }
  lang().SetLang("EN");
}

// The meter of a MySQL run goes (done, total) over the rows as they are
// copied, then over the QSOs of the loop, with no header row to count as an
// SQLite result has and no marks between the two.
TEST_F(MySqlRunTest, LoopMeterRunsOverTheQsos) {
  prepare(2);
  test::RecordingSink sink;
  ASSERT_TRUE(CHECKDATERANGE());  // the open range of the pickers, as a run takes it
  MySqlSource source(app().OSERVER, app().MSQLDB, 2);
  ASSERT_TRUE(runUpdate(source, runOptionsOf(app()), sink).finished)
      << sink.errors.join(' ').toStdString();
  std::vector<std::pair<double, double>> want;
  for (int i = 1; i <= 17; ++i) want.emplace_back(i, 17);
  for (int i = 1; i <= 17; ++i) want.emplace_back(i, 17);
  EXPECT_EQ(sink.steps(), want);
}

// A write-back reaches only the QSO it belongs to: the identifier is bound as
// the server sent it (no blanks taken away), and a QSO without one gets no
// write-back (a NULL number would read as 0, another QSO's identifier).
TEST_F(MySqlRunTest, WriteBackReachesOnlyItsOwnQso) {
  struct Row {
    const char* call;
    const char* qsoid;  // SQL literal
    const char* route;  // SQL literal
    const char* after;  // qslvia afterwards, "NULL" for NULL
  };
  struct Case {
    const char* column;
    std::vector<Row> rows;
  };
  const Case cases[] = {
      {"INT NULL", {{"DL1NUL", "NULL", "NULL", "NULL"}, {"DL1ZER", "0", "'KEEP 0'", "KEEP 0"}}},
      {"VARCHAR(20) NULL",
       {{"DL1NUL", "NULL", "NULL", "NULL"},
        {"DL1EMP", "''", "'KEEP EMPTY'", "KEEP EMPTY"},
        {"DL1PAD", "' 7'", "NULL", "DL8MGR"},
        {"DL1SVN", "'7'", "'KEEP 7'", "KEEP 7"}}},
  };
  AppState& a = app();
  a.MGRFILE = path("mgr.dbf");
  ASSERT_TRUE(test::makeManagerTable(a.MGRFILE, {{"DL1NUL", "DL9MGR"}, {"DL1PAD", "DL8MGR"}}));
  a.DBFOFILE = path("qsl.dbf");
  a.CSVOFILE = csvPathFor(a.DBFOFILE);
  a.MGROK = a.OUTOK = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.column);
    std::vector<test::MyQso> qsos;
    for (size_t i = 0; i < c.rows.size(); ++i)
      qsos.push_back({.call = c.rows[i].call, .qsoid = std::to_string(1000 + i)});
    ASSERT_TRUE(test::makeMySqlLogbook(*m_admin, m_db, 2, qsos));
    const std::string log = "`" + m_db + "`.log";
    test::exec(*m_admin, "ALTER TABLE " + log + " MODIFY qsoid " + c.column);
    for (size_t i = 0; i < c.rows.size(); ++i) {
      test::exec(*m_admin, "UPDATE " + log + " SET qsoid=" + c.rows[i].qsoid + ", qslvia=" +
                               c.rows[i].route + " WHERE qsoid='" + std::to_string(1000 + i) + "'");
    }
    useMySql(a);
    ASSERT_TRUE(CONNECTMYSQL());
    m_script->clear();
    ASSERT_TRUE(PROCMGR());
    for (const Row& r : c.rows) {
      MySqlResult res;
      ASSERT_TRUE(
          m_admin->query("SELECT qslvia FROM " + log + " WHERE callsign='" + r.call + "'", &res));
      EXPECT_EQ(res.isNull(0, 0) ? std::string("NULL") : std::string(res.value(0, 0)), r.after)
          << r.call;
    }
    // Counted as failed, with the reason in the warning.
    const auto boxes = m_script->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, "1" + T("errsqlupd") +
                                 "\r\n\r\nSQLite/MySQL-Error: " + T("errsqlnoid").arg("DL1NUL"));
  }
}

// Host and port as the user typed them: "localhost" with a port is that port
// over TCP, not the client library's socket; a port written with its sign is
// the number.
TEST_F(MySqlRunTest, LocalhostWithAPortIsReachedOverTcp) {
  ASSERT_TRUE(test::makeMySqlLogbook(*m_admin, m_db, 2, {{.call = "DL1ABC", .qsoid = "1"}}));
  // A socket of another server, or none at all, must not matter.
  const QByteArray socketBefore = qgetenv("MYSQL_UNIX_PORT");
  qputenv("MYSQL_UNIX_PORT", path("no-server.sock").toLocal8Bit());
  struct Restore {
    QByteArray v;
    ~Restore() { v.isNull() ? qunsetenv("MYSQL_UNIX_PORT") : qputenv("MYSQL_UNIX_PORT", v); }
  } restore{socketBefore};
  const QString port = QString::number(m_server.port);
  const struct {
    const char* host;
    QString port;
  } cases[] = {{"localhost", port}, {"localhost", "+" + port}, {"127.0.0.1", " +" + port + "x"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.host) + " " + c.port.toStdString());
    useMySql(app());
    app().MSQLSERVER = QString::fromLatin1(c.host);
    app().MSQLPORT = c.port;
    m_script->clear();
    EXPECT_TRUE(CONNECTMYSQL()) << (m_script->boxes().empty()
                                        ? std::string()
                                        : m_script->boxes()[0].text.toStdString());
    EXPECT_NE(app().OSERVER, nullptr);
  }
}
