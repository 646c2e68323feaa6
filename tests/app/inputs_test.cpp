/*
 * Tests the checks and choosers for the main window's three inputs (the SQLite logbook, the
 * manager table and the output table), as well as the date range, the operator callsign and the
 * backend switch. Each test resets one shared main window into a temporary folder whose name has
 * blanks and letters beyond ASCII. A scripted kit answers file dialogs, input prompts and message
 * boxes in place of the user and records each call. The files are written as raw SQLite or dBase
 * bytes. A snapshot of the folder taken before and after a check shows whether the check created,
 * changed or left any file.
 */
#include "app/inputs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTemporaryDir>
#include <QTest>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/appstate.h"
#include "app/backend.h"
#include "app/mform.h"
#include "app/status.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/mysqlclient.h"
#include "support/mainform_fixture.h"
#include "support/qttest.h"
#include "support/testutil.h"

// Readable failures: gtest finds these by argument-dependent lookup.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QColor& c, std::ostream* os) {
  *os << c.name().toStdString();
}
QT_END_NAMESPACE

using namespace kovrin;

namespace {

// ---- files on disk ---------------------------------------------------------

void makeSqlite(const QString& path, const char* sql) {
  // The error text is copied before sqlite3_free and the handle is closed before the assertion,
  // because a failing ASSERT returns from the function at once.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr),
            SQLITE_OK);
  char* err = nullptr;
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
  const std::string msg = err ? err : "";
  sqlite3_free(err);
  sqlite3_close(db);
  ASSERT_EQ(rc, SQLITE_OK) << msg;
}

// Passes as version 2 through its ProgramName column.
const char* kLogbookV2 =
    "CREATE TABLE Informations(ProgramName TEXT, DBVersion TEXT);"
    "INSERT INTO Informations VALUES('LOG4OM2', '2.0');";
// Has no ProgramName column, so its DBVersion decides, giving version 1.
const char* kLogbookV1 =
    "CREATE TABLE Informations(DBVersion TEXT);"
    "INSERT INTO Informations VALUES('6.1');";

// A character field: its name, which the header cuts to ten bytes, and its width in bytes.
struct DbfField {
  const char* name;
  int width;
};

// A dBase III table with character fields; records as field texts.
QByteArray dbfBytes(const std::vector<DbfField>& fields,
                    const std::vector<std::vector<std::string>>& records,
                    const std::vector<bool>& deleted = {}) {
  // Each record is one deletion-flag byte followed by the fields. For example, kMgrFields gives 1
  // + 12 + 12 = 25 bytes.
  int recLen = 1;
  for (const DbfField& f : fields) recLen += f.width;
  // A 32-byte file header, one 32-byte descriptor per field, and the 0x0D end byte. For two fields
  // that is 32 + 64 + 1 = 97.
  const int headLen = 32 + 32 * int(fields.size()) + 1;
  QByteArray b(32, '\0');
  b[0] = 0x03;
  b[1] = char(124);
  b[2] = 5;
  b[3] = 17;
  // The record count is written little-endian into bytes 4 to 7. The header and record lengths
  // follow as 16-bit little-endian values at bytes 8 and 10.
  const quint32 n = quint32(records.size());
  for (int i = 0; i < 4; ++i) b[4 + i] = char((n >> (8 * i)) & 0xff);
  b[8] = char(headLen & 0xff);
  b[9] = char(headLen >> 8);
  b[10] = char(recLen & 0xff);
  b[11] = char(recLen >> 8);
  for (const DbfField& f : fields) {
    QByteArray d(32, '\0');
    const QByteArray name(f.name);
    for (int i = 0; i < name.size() && i < 10; ++i) d[i] = name[i];
    // In the descriptor the name starts at byte 0, the type 'C' sits at byte 11 and the width at
    // byte 16; every other byte stays zero.
    d[11] = 'C';
    d[16] = char(f.width);
    b += d;
  }
  b += char(0x0D);
  for (size_t r = 0; r < records.size(); ++r) {
    // A '*' flag marks a record deleted. Records beyond the end of the deleted list stay live.
    b += (r < deleted.size() && deleted[r]) ? '*' : ' ';
    for (size_t i = 0; i < fields.size(); ++i) {
      // Missing field texts become empty. leftJustified with truncation pads or cuts each text to
      // exactly its field width.
      QByteArray v = i < records[r].size() ? QByteArray::fromStdString(records[r][i]) : "";
      v = v.leftJustified(fields[i].width, ' ', true);
      b += v;
    }
  }
  // The 0x1A byte closes the file after the last record.
  b += char(0x1A);
  return b;
}

// The two fields a manager table needs. validManager writes two records with them.
const std::vector<DbfField> kMgrFields{{"RUFZEICHEN", 12}, {"MANAGER", 12}};
QByteArray validManager() {
  return dbfBytes(kMgrFields, {{"DL1ABC", "DJ2XY"}, {"K1ZZ", "W3HNK"}});
}

// Every file below a folder with its bytes: equal snapshots mean nothing was
// created, removed or changed.
using Snapshot = std::map<QString, QByteArray>;
Snapshot snapshot(const QString& dir) {
  Snapshot s;
  // Hidden and system files count too, so a leftover hidden probe file would change the snapshot.
  QDirIterator it(dir, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    s[p] = test::readFile(p);
  }
  return s;
}

// ---- the main window -------------------------------------------------------

QLabel* label(const char* name) {
  return kit::control<QLabel>("mForm", name);
}
QWidget* widget(const char* name) {
  return kit::control<QWidget>("mForm", name);
}
QAction* action(const char* name) {
  return kit::object<QAction>("mForm", name);
}
QMenu* submenu(const char* name) {
  return kit::object<QMenu>("mForm", name);
}
kit::DatePicker* picker(const char* name) {
  return kit::control<kit::DatePicker>("mForm", name);
}

// Also true when the focus is on a child, as with a date picker whose inner date edit holds the
// focus.
bool hasFocus(const char* name) {
  QWidget* w = widget(name);
  QWidget* f = QApplication::focusWidget();
  return w && f && (w == f || w->isAncestorOf(f));
}

// The tests set this colour before each check. If a display still shows it afterwards, the check
// did not colour that display.
const QColor kUntouched(0, 0, 255);

// Reuses one shared main window across all tests. SetUp clears the three path displays and paints
// them kUntouched. It re-enables the logbook row, which the MySQL test disables, and puts the
// status back to Select.
class InputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(test::sharedForm());
    ASSERT_TRUE(m_dir.isValid());
    test::resetSharedForm(m_dir.path(), QDate::currentDate());
    m_cwd = QDir::currentPath();
    // A fresh scripted kit for each test. The clear at the end drops whatever the resets above
    // recorded, so the tests only see their own calls.
    m_script = std::make_unique<kit::Scripted>();
    for (const char* name : {"tsql", "tmgr", "tout"}) {
      label(name)->setText(QString());
      setDisplayColour(label(name), kUntouched);
    }
    for (const char* name : {"lsql", "tsql", "bsql", "besql"}) widget(name)->setEnabled(true);
    SETSTATUS(StatusState::Select);
    m_script->clear();
  }

  void TearDown() override {
    // Restores the working folder a test changed and sets the MySQL library finder back to empty,
    // which the MySQL test notes is the real library lookup.
    QDir::setCurrent(m_cwd);
    setMySqlClientLibraryFinder({});
    m_script.reset();
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // A logbook, a manager table and a free output path that all pass.
  void makeValidInputs() {
    // The file name has a blank and a non-ASCII letter, so the test also checks that the path
    // comes through to the state and the display unchanged.
    makeSqlite(path("Log Buch ä.SQLite"), kLogbookV2);
    ASSERT_TRUE(test::writeFile(path("mgr.dbf"), validManager()));
    app().SQLFILE = path("Log Buch ä.SQLite");
    app().MGRFILE = path("mgr.dbf");
    app().DBFOFILE = path("out.dbf");
  }

  // Expects exactly one box with this icon, the translation of key and this title. The key must
  // translate to non-empty text, so two empty texts cannot match by accident.
  void expectOnlyBox(kit::Icon icon, const char* key, const QString& title) {
    const auto boxes = m_script->boxes();
    ASSERT_EQ(boxes.size(), 1u) << key;
    EXPECT_EQ(boxes[0].icon, icon);
    EXPECT_FALSE(T(key).isEmpty());
    EXPECT_EQ(boxes[0].text, T(key));
    EXPECT_EQ(boxes[0].title, title);
  }
  void expectNoBox() { EXPECT_TRUE(m_script->boxes().empty()); }

  // A folder name with blanks and letters beyond ASCII.
  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/Kovrin Prüfung ÆØ-XXXXXX")};
  QString m_cwd;
  std::unique_ptr<kit::Scripted> m_script;
};

// The box titles the checks use for refusals and for warnings.
const QString kError = QStringLiteral("Kovrin - Error");
const QString kWarning = QStringLiteral("Kovrin - Warning");

// ---- the logbook -----------------------------------------------------------

TEST_F(InputsTest, LogbookFixturesThroughTheCheck) {
  struct Case {
    const char* what;
    const char* sql;  // nullptr: raw bytes or no file
    const char* raw;  // nullptr with sql nullptr: no file at all
    int version;      // 0: the check fails
  };
  // When a ProgramName column exists, its first row alone decides: ' log4om2 beta  ' and 'Log4OM2
  // x' give version 2, while 'LOG4OM 2' and NULL fail whatever DBVersion holds. Without that
  // column DBVersion decides: 6.1, 6.2 and 60 give version 1 whether stored as text, real or
  // integer, and 5.9 fails.
  const Case cases[] = {
      {"version 2 by ProgramName", kLogbookV2, nullptr, 2},
      {"lower case with blanks",
       "CREATE TABLE Informations(ProgramName TEXT, DBVersion TEXT);"
       "INSERT INTO Informations VALUES(' log4om2 beta  ', '1');",
       nullptr, 2},
      {"first row decides",
       "CREATE TABLE Informations(ProgramName TEXT);"
       "INSERT INTO Informations VALUES('Log4OM2 x'); INSERT INTO Informations VALUES('Other');",
       nullptr, 2},
      {"LOG4OM 2 with a blank fails even with DBVersion 6",
       "CREATE TABLE Informations(ProgramName TEXT, DBVersion TEXT);"
       "INSERT INTO Informations VALUES('LOG4OM 2', '6.0');",
       nullptr, 0},
      {"NULL ProgramName is not judged by DBVersion",
       "CREATE TABLE Informations(ProgramName TEXT, DBVersion TEXT);"
       "INSERT INTO Informations VALUES(NULL, '6.0');",
       nullptr, 0},
      {"version 1 by DBVersion 6.2", kLogbookV1, nullptr, 1},
      {"DBVersion 60 as a number",
       "CREATE TABLE Informations(DBVersion INTEGER); INSERT INTO Informations VALUES(60);",
       nullptr, 1},
      {"DBVersion 6.2 as a real",
       "CREATE TABLE Informations(DBVersion REAL); INSERT INTO Informations VALUES(6.2);", nullptr,
       1},
      {"DBVersion 5.9 fails",
       "CREATE TABLE Informations(DBVersion TEXT); INSERT INTO Informations VALUES('5.9');",
       nullptr, 0},
      {"Informations without rows", "CREATE TABLE Informations(ProgramName TEXT, DBVersion TEXT);",
       nullptr, 0},
      {"Informations with neither column",
       "CREATE TABLE Informations(Other TEXT); INSERT INTO Informations VALUES('LOG4OM2');",
       nullptr, 0},
      {"no Informations table", "CREATE TABLE Log(qsoid INTEGER); INSERT INTO Log VALUES(1);",
       nullptr, 0},
      {"not a database", nullptr, "ADIF export\r\n<CALL:5>DL1AB<EOR>\r\n", 0},
      {"empty file", nullptr, "", 0},
      {"missing file", nullptr, nullptr, 0},
  };
  // Each case gets its own folder, so the snapshot covers only that case's file.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString folder = path(QString("case %1").arg(++n));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString file = folder + QStringLiteral("/Log4OM Logbuch ö.SQLite");
    if (c.sql) makeSqlite(file, c.sql);
    if (c.raw) {
      ASSERT_TRUE(test::writeFile(file, QByteArray(c.raw)));
    }
    const Snapshot before = snapshot(folder);
    // SQLVERS starts at 0, so a failing check is seen to leave it alone and a passing one is seen
    // to set it.
    app().SQLVERS = 0;
    setDisplayColour(label("tsql"), kUntouched);
    m_script->clear();

    const bool ok = CHECKSQLFILE(file);

    EXPECT_EQ(ok, c.version != 0);
    EXPECT_EQ(app().SQLVERS, c.version);  // a failure leaves it as it was
    EXPECT_EQ(displayColour(label("tsql")), ok ? kDisplayValid : kDisplayInvalid);
    if (ok) {
      expectNoBox();
    } else {
      expectOnlyBox(kit::Icon::Stop, "errsqlchk", kError);
    }
    // The check must leave the folder exactly as it was: a missing file is not created and no
    // bytes change.
    EXPECT_EQ(snapshot(folder), before);
  }
}

// SQLite reads a name beginning with "file:" as a URI with options; a path
// from the settings is only ever the file of that name.
TEST_F(InputsTest, ALogbookPathIsNeverReadAsAUri) {
  makeSqlite(path("log.SQLite"), kLogbookV2);
  const QString uri = QStringLiteral("file:") + path("log.SQLite");
  // No file has the prefixed name, so the check must fail rather than reach log.SQLite through the
  // URI.
  ASSERT_FALSE(QFile::exists(uri));
  EXPECT_FALSE(CHECKSQLFILE(uri));
  expectOnlyBox(kit::Icon::Stop, "errsqlchk", kError);
  m_script->clear();
  // As a URI, mode=memory would open an empty in-memory database. Read as a file name, it fails
  // because no such file exists.
  EXPECT_FALSE(CHECKSQLFILE(QStringLiteral("file:no-such.SQLite?mode=memory")));
  expectOnlyBox(kit::Icon::Stop, "errsqlchk", kError);

  // A file that really has such a name is checked as itself.
  ASSERT_TRUE(QDir::setCurrent(m_dir.path()));
  makeSqlite(path("file:here.SQLite"), kLogbookV1);
  m_script->clear();
  EXPECT_TRUE(CHECKSQLFILE(QStringLiteral("file:here.SQLite")));
  EXPECT_EQ(app().SQLVERS, 1);
  expectNoBox();
}

// An empty path gives no box and leaves the display's colour untouched.
TEST_F(InputsTest, EmptyLogbookPathFailsSilently) {
  setDisplayColour(label("tsql"), kUntouched);
  EXPECT_FALSE(CHECKSQLFILE(QString()));
  expectNoBox();
  EXPECT_EQ(displayColour(label("tsql")), kUntouched);
}

TEST_F(InputsTest, LogbookDialogShowsAndChecksTheChosenFile) {
  const QString folder = path("Logs");
  ASSERT_TRUE(QDir().mkpath(folder));
  // A long name, still within the file system's limit.
  const QString file = folder + "/" + QString(200, QLatin1Char('l')) + ".SQLite";
  makeSqlite(file, kLogbookV1);
  app().SQLFILE = folder + "/my.SQLite";  // the current path: the dialog starts in its folder
  // The scripted dialog will answer with the long file name.
  m_script->answerText(file);

  // SETSQLFILE(true) asks through the dialog, while SETSQLFILE(false), as used by later tests,
  // checks the stored SQLFILE without asking.
  SETSQLFILE(true);

  ASSERT_FALSE(m_script->calls().empty());
  const auto& dlg = m_script->calls()[0];
  EXPECT_EQ(dlg.kind, kit::Scripted::Kind::OpenFile);
  EXPECT_EQ(dlg.title, "Kovrin - " + T("dsqlval"));
  // The dialog starts in the current path's folder, with a trailing slash.
  EXPECT_EQ(dlg.initial, folder + "/");
  ASSERT_EQ(dlg.filters.size(), 2);
  EXPECT_EQ(dlg.filters[0].name, T("ofilsql"));
  EXPECT_EQ(dlg.filters[0].pattern, "*.SQLite");
  EXPECT_EQ(dlg.filters[1].name, T("ofilall"));
  EXPECT_EQ(dlg.filters[1].pattern, "*.*");
  EXPECT_EQ(app().SQLFILE, file);
  EXPECT_EQ(label("tsql")->text(), file);
  EXPECT_TRUE(app().SQLOK);
  EXPECT_EQ(app().SQLVERS, 1);
  EXPECT_EQ(displayColour(label("tsql")), kDisplayValid);
  EXPECT_EQ(app().STATFLAG, StatusState::Select);  // the other two inputs are still missing
  expectNoBox();
}

// A cancelled dialog falls back to the path shown in the display, which becomes SQLFILE and is
// checked again.
TEST_F(InputsTest, CancelledLogbookDialogRechecksTheShownPath) {
  makeSqlite(path("shown.SQLite"), kLogbookV2);
  label("tsql")->setText(path("shown.SQLite"));
  m_script->answerCancel();
  SETSQLFILE(true);
  EXPECT_EQ(app().SQLFILE, path("shown.SQLite"));
  EXPECT_TRUE(app().SQLOK);

  // With nothing shown, the empty path fails without a box and ends in error.
  label("tsql")->setText(QString());
  app().SQLFILE.clear();
  m_script->clear();
  m_script->answerCancel();
  SETSQLFILE(true);
  EXPECT_TRUE(app().SQLFILE.isEmpty());
  EXPECT_FALSE(app().SQLOK);
  expectNoBox();
  // An empty path ends in the Error state with the focus on the logbook display.
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("tsql"));
}

// A stored path whose file has been deleted fails with the box, and the check must not create the
// file again.
TEST_F(InputsTest, StoredLogbookThatWasDeletedTurnsRed) {
  makeSqlite(path("gone.SQLite"), kLogbookV2);
  app().SQLFILE = path("gone.SQLite");
  ASSERT_TRUE(QFile::remove(path("gone.SQLite")));
  SETSQLFILE(false);
  EXPECT_FALSE(app().SQLOK);
  EXPECT_FALSE(QFile::exists(path("gone.SQLite")));  // never created
  expectOnlyBox(kit::Icon::Stop, "errsqlchk", kError);
  EXPECT_EQ(displayColour(label("tsql")), kDisplayInvalid);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("tsql"));
}

// The start folders of the Log4OM and WinQSL programs, inside Wine's prefix.
class StartFolderTest : public InputsTest {
 protected:
  // HOME is pointed into the temporary folder and USER is given a blank, so the Wine prefix path
  // built from them is under the test's control. TearDown restores both.
  void SetUp() override {
    InputsTest::SetUp();
    m_home = qgetenv("HOME");
    m_user = qgetenv("USER");
    qputenv("HOME", QFile::encodeName(path("home")));
    qputenv("USER", "ham op");
  }
  void TearDown() override {
    qputenv("HOME", m_home);
    qputenv("USER", m_user);
    InputsTest::TearDown();
  }
  // The C drive of the default Wine prefix below HOME.
  QString wine(const QString& rest) const { return path("home") + "/.wine/drive_c/" + rest; }
  QString dialogStart() const { return m_script->calls().at(0).initial; }
  QByteArray m_home, m_user;
};

// With no usable folder in SQLFILE, the dialog starts in Log4OM2 under the user's Roaming folder
// if it exists, otherwise in Log4OM, otherwise in the test folder.
TEST_F(StartFolderTest, LogbookDialogPrefersLog4OM2ThenLog4OMThenAppDir) {
  const QString roaming = wine("users/ham op/AppData/Roaming/");
  struct Case {
    const char* what;
    QStringList folders;
    QString current;
    QString start;
  };
  const Case cases[] = {
      {"nothing there", {}, QString(), m_dir.path() + "/"},
      {"Log4OM only", {roaming + "Log4OM"}, QString(), roaming + "Log4OM/"},
      {"both", {roaming + "Log4OM", roaming + "Log4OM2"}, QString(), roaming + "Log4OM2/"},
      {"a current path without a folder", {}, "my.SQLite", roaming + "Log4OM2/"},
  };
  // Folders made by one case stay for the next, so the cases run from fewest folders to most, and
  // the last case still finds Log4OM2.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const QString& f : c.folders) ASSERT_TRUE(QDir().mkpath(f));
    app().SQLFILE = c.current;
    m_script->clear();
    SETSQLFILE(true);
    EXPECT_EQ(dialogStart(), c.start);
  }
}

// The WinQSL data folder only counts once it holds mgr.dbf. A stored MGRFILE's own folder is
// preferred over it.
TEST_F(StartFolderTest, ManagerDialogUsesWinQslOnlyWhenItHoldsMgrDbf) {
  const QString data = wine("WinQSL/data/");
  ASSERT_TRUE(QDir().mkpath(data));
  SETMGRFILE(true);
  EXPECT_EQ(dialogStart(), m_dir.path() + "/");

  ASSERT_TRUE(test::writeFile(data + "mgr.dbf", validManager()));
  m_script->clear();
  SETMGRFILE(true);
  EXPECT_EQ(dialogStart(), data);
  const auto& dlg = m_script->calls()[0];
  EXPECT_EQ(dlg.kind, kit::Scripted::Kind::OpenFile);
  EXPECT_EQ(dlg.title, "Kovrin - " + T("dmgrval"));
  ASSERT_EQ(dlg.filters.size(), 2);
  EXPECT_EQ(dlg.filters[0].name, T("ofildbf"));
  EXPECT_EQ(dlg.filters[0].pattern, "*.dbf");
  EXPECT_EQ(dlg.filters[1].pattern, "*.*");

  app().MGRFILE = path("tables/mgr.dbf");
  m_script->clear();
  SETMGRFILE(true);
  EXPECT_EQ(dialogStart(), path("tables") + "/");
}

// ---- the three paths may not be the same ------------------------------------

TEST_F(InputsTest, APathShownInAnotherDisplayIsRefused) {
  makeSqlite(path("log.SQLite"), kLogbookV2);
  ASSERT_TRUE(test::writeFile(path("mgr.dbf"), validManager()));
  struct Case {
    const char* what;
    const char* own;
    const char* other;
    QString file;
    std::function<bool(const QString&)> check;
  };
  // Each check compares its path with the texts shown in the other two displays. Even the output
  // case that names a table with records gets only the identity refusal, not the records warning.
  const Case cases[] = {
      {"logbook as manager", "tsql", "tmgr", path("log.SQLite"), CHECKSQLFILE},
      {"logbook as output", "tsql", "tout", path("log.SQLite"), CHECKSQLFILE},
      {"manager as logbook", "tmgr", "tsql", path("mgr.dbf"), CHECKMGRFILE},
      {"manager as output", "tmgr", "tout", path("mgr.dbf"), CHECKMGRFILE},
      {"output as logbook", "tout", "tsql", path("mgr.dbf"), CHECKOUTFILE},
      {"output as manager (a table with records)", "tout", "tmgr", path("mgr.dbf"), CHECKOUTFILE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"tsql", "tmgr", "tout"}) label(name)->setText(QString());
    label(c.other)->setText(c.file);
    setDisplayColour(label(c.own), kUntouched);
    // Taken after the displays are set. A refused check, including the output check's probe, must
    // leave no file behind.
    const Snapshot before = snapshot(m_dir.path());
    m_script->clear();
    EXPECT_FALSE(c.check(c.file));
    expectOnlyBox(kit::Icon::Stop, "erridentchk", kError);
    EXPECT_EQ(displayColour(label(c.own)), kDisplayInvalid);
    EXPECT_EQ(snapshot(m_dir.path()), before);
  }
}

// The comparison is by exact letters. On this file system mgr.dbf and MGR.dbf are two different
// files, so no refusal follows.
TEST_F(InputsTest, PathsDifferingInLetterCaseAreNotTheSame) {
  ASSERT_TRUE(test::writeFile(path("mgr.dbf"), validManager()));
  ASSERT_TRUE(test::writeFile(path("MGR.dbf"), validManager()));
  label("tsql")->setText(path("mgr.dbf"));
  EXPECT_TRUE(CHECKMGRFILE(path("MGR.dbf")));
  expectNoBox();
}

// SETMGRFILE(false) shows MGRFILE in the manager display, so the output check then finds the same
// path there and refuses it.
TEST_F(InputsTest, OutputEqualToManagerOnlyRefusesThroughTheChooser) {
  ASSERT_TRUE(test::writeFile(path("mgr.dbf"), validManager()));
  app().MGRFILE = path("mgr.dbf");
  SETMGRFILE(false);
  ASSERT_TRUE(app().MGROK);
  m_script->clear();
  app().DBFOFILE = path("mgr.dbf");
  SETOUTFILE(false);
  EXPECT_FALSE(app().OUTOK);
  expectOnlyBox(kit::Icon::Stop, "erridentchk", kError);
  EXPECT_EQ(displayColour(label("tout")), kDisplayInvalid);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("tout"));
}

// ---- the manager table -----------------------------------------------------

TEST_F(InputsTest, ManagerTablesThroughTheCheck) {
  struct Case {
    const char* what;
    QByteArray bytes;  // empty with exists false: no file
    bool exists;
    bool ok;
  };
  // A table passes with fields named RUFZEICHEN and MANAGER, in any letter case and position among
  // other fields, and at least one record, even if every record is flagged deleted. A name that
  // only begins with MANAGER does not count.
  const std::vector<Case> cases{
      {"two fields and records", validManager(), true, true},
      {"more fields, lower-case names",
       dbfBytes({{"call", 10}, {"rufzeichen", 12}, {"manager", 12}}, {{"X", "DL1ABC", "DJ2XY"}}),
       true, true},
      {"every record flagged deleted",
       dbfBytes(kMgrFields, {{"DL1ABC", "DJ2XY"}, {"K1ZZ", "W3HNK"}}, {true, true}), true, true},
      {"RUFZEICHEN without MANAGER", dbfBytes({{"RUFZEICHEN", 12}, {"VIA", 12}}, {{"A", "B"}}),
       true, false},
      {"MANAGER without RUFZEICHEN", dbfBytes({{"CALL", 12}, {"MANAGER", 12}}, {{"A", "B"}}), true,
       false},
      {"a name that only begins with MANAGER",
       dbfBytes({{"RUFZEICHEN", 12}, {"MANAGERX", 12}}, {{"A", "B"}}), true, false},
      {"no records", dbfBytes(kMgrFields, {}), true, false},
      {"not a table", QByteArray("RUFZEICHEN;MANAGER\r\nDL1ABC;DJ2XY\r\n"), true, false},
      {"empty file", QByteArray(), true, false},
      {"missing file", QByteArray(), false, false},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const QString file = path(QString("mgr %1 Übersicht.dbf").arg(++n));
    if (c.exists) {
      ASSERT_TRUE(test::writeFile(file, c.bytes));
    }
    const Snapshot before = snapshot(m_dir.path());
    setDisplayColour(label("tmgr"), kUntouched);
    m_script->clear();

    EXPECT_EQ(CHECKMGRFILE(file), c.ok);

    EXPECT_EQ(displayColour(label("tmgr")), c.ok ? kDisplayValid : kDisplayInvalid);
    if (c.ok) {
      expectNoBox();
    } else {
      expectOnlyBox(kit::Icon::Stop, "errmgrchk", kError);
    }
    EXPECT_EQ(snapshot(m_dir.path()), before);
  }
}

// A chosen table that fails is still stored and shown, but MGROK stays false, the status goes to
// Error and the focus moves to the manager display.
TEST_F(InputsTest, FailedManagerChoiceGivesErrorAndFocus) {
  ASSERT_TRUE(test::writeFile(path("empty.dbf"), dbfBytes(kMgrFields, {})));
  m_script->answerText(path("empty.dbf"));
  SETMGRFILE(true);
  EXPECT_EQ(app().MGRFILE, path("empty.dbf"));
  EXPECT_EQ(label("tmgr")->text(), path("empty.dbf"));
  EXPECT_FALSE(app().MGROK);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("tmgr"));
}

// ---- the output table ------------------------------------------------------

TEST_F(InputsTest, OutputPathsThroughTheCheck) {
  // A regular file to use as a parent folder, and a folder named like a table, for the refusal
  // cases.
  ASSERT_TRUE(test::writeFile(path("plain file"), "x"));
  ASSERT_TRUE(QDir().mkpath(path("a folder.dbf")));
  struct Case {
    const char* what;
    QString file;
    std::function<void(const QString&)> make;
    bool ok;
    QColor colour;
    const char* box;  // nullptr: no box
  };
  // Returns a maker that writes these bytes to the case's path.
  const auto write = [](const QByteArray& b) {
    return [b](const QString& p) { ASSERT_TRUE(test::writeFile(p, b)); };
  };
  // Any existing file passes. A table with records also passes, but with a warning and the
  // has-records colour. A path whose folder is missing or is a regular file, a folder nobody may
  // write to, or a path that is itself a folder, fails.
  const std::vector<Case> cases{
      {"new file in a writable folder", path("neu Ausgabe ö.dbf"), nullptr, true, kDisplayValid,
       nullptr},
      {"new file with a long name", path(QString(240, QLatin1Char('o')) + ".dbf"), nullptr, true,
       kDisplayValid, nullptr},
      {"existing table with records", path("full.dbf"), write(validManager()), true,
       kDisplayHasRecords, "erroutrec"},
      {"existing table without records", path("empty.dbf"), write(dbfBytes(kMgrFields, {})), true,
       kDisplayValid, nullptr},
      {"existing file that is no table", path("notes.dbf"), write("some notes"), true,
       kDisplayValid, nullptr},
      {"folder missing", path("no such folder/out.dbf"), nullptr, false, kDisplayInvalid,
       "erroutchk"},
      {"parent is a regular file", path("plain file/out.dbf"), nullptr, false, kDisplayInvalid,
       "erroutchk"},
      {"a folder where the file would go", path("a folder.dbf"), nullptr, false, kDisplayInvalid,
       "erroutchk"},
      {"a folder nobody may write to", "/proc/kovrin-out.dbf", nullptr, false, kDisplayInvalid,
       "erroutchk"},
  };
  // make writes the file before the snapshot, so only changes made by the check itself count.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.make) c.make(c.file);
    const Snapshot before = snapshot(m_dir.path());
    setDisplayColour(label("tout"), kUntouched);
    m_script->clear();

    EXPECT_EQ(CHECKOUTFILE(c.file), c.ok);

    EXPECT_EQ(displayColour(label("tout")), c.colour);
    if (!c.box) {
      expectNoBox();
    } else if (c.ok) {
      expectOnlyBox(kit::Icon::Exclamation, c.box, kWarning);
    } else {
      expectOnlyBox(kit::Icon::Stop, c.box, kError);
    }
    EXPECT_EQ(snapshot(m_dir.path()), before);  // the probe file is gone again
  }
  // The check's probe write under /proc must leave nothing there.
  EXPECT_FALSE(QFile::exists("/proc/kovrin-out.dbf"));
}

TEST_F(InputsTest, OutputNamesGetTheDbfExtension) {
  struct Case {
    QString answer;
    QString dbf;
    QString csv;
  };
  // A name whose extension is not .dbf in any letter case gets .dbf added. The CSV path swaps that
  // last extension for .csv, so old.dbf.bak becomes old.dbf.bak.dbf and old.dbf.bak.csv.
  const Case cases[] = {
      {path("qsl"), path("qsl.dbf"), path("qsl.csv")},
      {path("QSL.DBF"), path("QSL.DBF"), path("QSL.csv")},
      {path("old.dbf.bak"), path("old.dbf.bak.dbf"), path("old.dbf.bak.csv")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer.toStdString());
    app().DBFOFILE.clear();
    label("tout")->setText(QString());
    m_script->clear();
    m_script->answerText(c.answer);
    SETOUTFILE(true);
    const auto& dlg = m_script->calls().at(0);
    EXPECT_EQ(dlg.kind, kit::Scripted::Kind::SaveFile);
    EXPECT_EQ(dlg.title, "Kovrin - " + T("doutval"));
    EXPECT_EQ(dlg.initial, m_dir.path() + "/");
    ASSERT_EQ(dlg.filters.size(), 2);
    EXPECT_EQ(dlg.filters[0].pattern, "*.dbf");
    EXPECT_EQ(dlg.filters[1].pattern, "*.*");
    EXPECT_EQ(app().DBFOFILE, c.dbf);
    EXPECT_EQ(label("tout")->text(), c.dbf);
    EXPECT_TRUE(app().OUTOK);
    EXPECT_EQ(app().CSVOFILE, c.csv);
    // Choosing a name does not create the output file.
    EXPECT_FALSE(QFile::exists(c.dbf));
  }
  // The next dialog starts in the folder of the current output path.
  ASSERT_TRUE(QDir().mkpath(path("out dir")));
  app().DBFOFILE = path("out dir/x.dbf");
  m_script->clear();
  SETOUTFILE(true);
  EXPECT_EQ(m_script->calls().at(0).initial, path("out dir") + "/");
}

TEST_F(InputsTest, CancelledOutputDialogWithNothingShownStaysEmpty) {
  m_script->answerCancel();
  SETOUTFILE(true);
  EXPECT_TRUE(app().DBFOFILE.isEmpty());
  EXPECT_TRUE(label("tout")->text().isEmpty());
  EXPECT_FALSE(app().OUTOK);
  expectNoBox();
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("tout"));
}

// Each check warns again and keeps the has-records colour, and no check ever changes the table's
// bytes.
TEST_F(InputsTest, OutputWithRecordsWarnsAgainOnEveryCheckAndStaysOrange) {
  ASSERT_TRUE(test::writeFile(path("full.dbf"), validManager()));
  const QByteArray bytes = test::readFile(path("full.dbf"));
  label("tout")->setText(path("full.dbf"));
  for (int i = 0; i < 2; ++i) {
    m_script->clear();
    m_script->answerCancel();  // a cancelled dialog checks the shown path again
    SETOUTFILE(true);
    EXPECT_TRUE(app().OUTOK);
    expectOnlyBox(kit::Icon::Exclamation, "erroutrec", kWarning);
    EXPECT_EQ(displayColour(label("tout")), kDisplayHasRecords);
  }
  EXPECT_EQ(test::readFile(path("full.dbf")), bytes);
}

// ---- all three together ----------------------------------------------------

TEST_F(InputsTest, ReadyOnceAllThreeInputsPass) {
  // The status stays Select and Run stays disabled until the third input passes. Then the status
  // turns Ready, Run is enabled and takes the focus, and the CSV path follows the output path.
  makeValidInputs();
  SETSQLFILE(false);
  SETMGRFILE(false);
  EXPECT_EQ(app().STATFLAG, StatusState::Select);
  EXPECT_FALSE(widget("brun")->isEnabled());
  SETOUTFILE(false);
  EXPECT_TRUE(app().SQLOK && app().MGROK && app().OUTOK);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(widget("brun")->isEnabled());
  EXPECT_TRUE(hasFocus("brun"));
  EXPECT_EQ(app().CSVOFILE, path("out.csv"));
  expectNoBox();
  for (const char* name : {"tsql", "tmgr", "tout"}) {
    EXPECT_EQ(displayColour(label(name)), kDisplayValid) << name;
  }
}

// Each button and menu item opens its own dialog or prompt. The actions are enabled first because
// the state a test leaves behind can disable them, as the MySQL switch does with condsql.
TEST_F(InputsTest, ButtonsAndMenuItemsRunTheChoosers) {
  struct Case {
    const char* name;
    bool isAction;
    kit::Scripted::Kind kind;
    QString title;
  };
  const Case cases[] = {
      {"bsql", false, kit::Scripted::Kind::OpenFile, "Kovrin - " + T("dsqlval")},
      {"bmgr", false, kit::Scripted::Kind::OpenFile, "Kovrin - " + T("dmgrval")},
      {"bout", false, kit::Scripted::Kind::SaveFile, "Kovrin - " + T("doutval")},
      {"condsql", true, kit::Scripted::Kind::OpenFile, "Kovrin - " + T("dsqlval")},
      {"condmgr", true, kit::Scripted::Kind::OpenFile, "Kovrin - " + T("dmgrval")},
      {"condout", true, kit::Scripted::Kind::SaveFile, "Kovrin - " + T("doutval")},
      {"conlscall", true, kit::Scripted::Kind::Input, "Kovrin - SQLite-OpCall"},
      {"conmscall", true, kit::Scripted::Kind::Input, "Kovrin - MySQL-OpCall"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_script->clear();
    if (c.isAction) {
      ASSERT_TRUE(action(c.name));
      action(c.name)->setEnabled(true);
      action(c.name)->trigger();
    } else {
      auto* b = kit::control<QPushButton>("mForm", c.name);
      ASSERT_TRUE(b);
      b->click();
    }
    ASSERT_FALSE(m_script->calls().empty());
    EXPECT_EQ(m_script->calls()[0].kind, c.kind);
    EXPECT_EQ(m_script->calls()[0].title, c.title);
  }
}

// ---- the date range --------------------------------------------------------

TEST_F(InputsTest, DateRangeCheck) {
  const QDate day(2023, 5, 17);
  struct Case {
    const char* what;
    QDate from, to;  // null: switched off
    bool ok;
  };
  // A null date switches its bound off, and a range with an open bound passes. Only a from-date
  // later than the to-date fails.
  const Case cases[] = {
      {"equal dates", day, day, true},
      {"from before to", day.addDays(-30), day, true},
      {"from switched off", QDate(), day.addYears(-10), true},
      {"to switched off", day, QDate(), true},
      {"both off", QDate(), QDate(), true},
      {"from one day after to", day.addDays(1), day, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      // Signals are blocked so that setting the pickers does not run the check before the test
      // calls it.
      const QSignalBlocker b1(picker("dpfrom")), b2(picker("dpto"));
      picker("dpfrom")->setValue(c.from);
      picker("dpto")->setValue(c.to);
    }
    SETSTATUS(StatusState::Select);
    // The focus starts on Exit, so moving it to the from-picker on failure can be seen.
    widget("bexit")->setFocus();
    m_script->clear();

    EXPECT_EQ(CHECKDATERANGE(), c.ok);

    // A bound that is off is stored as an empty string, and a set bound as eight digits in year,
    // month, day order.
    EXPECT_EQ(app().SFROMDATE, c.from.isValid() ? c.from.toString("yyyyMMdd") : QString());
    EXPECT_EQ(app().STODATE, c.to.isValid() ? c.to.toString("yyyyMMdd") : QString());
    if (c.ok) {
      expectNoBox();
      EXPECT_EQ(app().STATFLAG, StatusState::Select);  // inputs not ready: the state stays
    } else {
      expectOnlyBox(kit::Icon::Stop, "errdatechk", kError);
      EXPECT_EQ(app().STATFLAG, StatusState::Error);
      EXPECT_TRUE(hasFocus("dpfrom"));
    }
  }
}

// setValue emits the change, and the change runs the check without any explicit call.
TEST_F(InputsTest, PickerChangesRunTheDateCheck) {
  const QDate day(2004, 2, 29);
  picker("dpfrom")->setValue(day.addDays(1));  // still before today's to-date
  expectNoBox();
  EXPECT_EQ(app().SFROMDATE, "20040301");
  picker("dpto")->setValue(day);  // now the from-date is later: the check complains
  expectOnlyBox(kit::Icon::Stop, "errdatechk", kError);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("dpfrom"));

  // The same value again is no change.
  m_script->clear();
  picker("dpto")->setValue(day);
  expectNoBox();

  // Moving the to-date on while the manager table is missing keeps the error.
  picker("dpto")->setValue(day.addDays(5));
  expectNoBox();
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_EQ(app().STODATE, day.addDays(5).toString("yyyyMMdd"));
}

// Only a from-date later than the to-date breaks Ready. Switching the from-date off clears the
// error, and because all three inputs still pass, Ready returns with the focus on Run.
TEST_F(InputsTest, CorrectedDateRangeBecomesReadyOnlyWithAllInputs) {
  makeValidInputs();
  SETSQLFILE(false);
  SETMGRFILE(false);
  SETOUTFILE(false);
  ASSERT_EQ(app().STATFLAG, StatusState::Ready);
  const QDate day(2002, 1, 10);
  picker("dpfrom")->setValue(day.addDays(1));
  picker("dpto")->setValue(day);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_FALSE(widget("brun")->isEnabled());
  picker("dpfrom")->setValue(QDate());  // an open from-bound
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(app().SFROMDATE.isEmpty());
  EXPECT_TRUE(hasFocus("brun"));
}

// ---- the operator callsign --------------------------------------------------

TEST_F(InputsTest, OperatorCallsignAnswers) {
  struct Case {
    const char* what;
    std::function<void(kit::Scripted&)> answer;
    QString stored;
  };
  // The answer is trimmed and upper-cased. An empty, blank or cancelled answer stores a single
  // blank. The prompt always offers the current MSQLOPCALL.
  const Case cases[] = {
      {"trimmed, upper case", [](kit::Scripted& s) { s.answerText("  dl1abc/p "); }, "DL1ABC/P"},
      {"blanks only", [](kit::Scripted& s) { s.answerText("    "); }, " "},
      {"empty answer", [](kit::Scripted& s) { s.answerText(""); }, " "},
      {"cancel", [](kit::Scripted& s) { s.answerCancel(); }, " "},
      {"an ampersand", [](kit::Scripted& s) { s.answerText("k&1x"); }, "K&1X"},
  };
  // Both backends share MSQLOPCALL, so either prompt updates both menu captions.
  for (const char* backend : {"SQLite", "MySQL"}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(backend) + ": " + c.what);
      app().MSQLOPCALL = "OLD1";
      // Select is set first, to show that changing the callsign leaves the status alone.
      app().STATFLAG = StatusState::Select;
      m_script->clear();
      c.answer(*m_script);

      SETOPCALL(backend);

      ASSERT_EQ(m_script->calls().size(), 1u);
      const auto& in = m_script->calls()[0];
      EXPECT_EQ(in.kind, kit::Scripted::Kind::Input);
      EXPECT_EQ(in.text, T("getmsqlopcall"));
      EXPECT_EQ(in.title, QString("Kovrin - %1-OpCall").arg(backend));
      EXPECT_EQ(in.initial, "OLD1");
      EXPECT_EQ(app().MSQLOPCALL, c.stored);
      // A menu takes a single "&" as a shortcut marker; doubled, it shows as written.
      QString caption = "OP-Call : " + c.stored;
      caption.replace("&", "&&");
      EXPECT_EQ(action("conlscall")->text(), caption);
      EXPECT_EQ(action("conmscall")->text(), caption);
      EXPECT_EQ(app().STATFLAG, StatusState::Select);
    }
  }
}

// ---- the backend switch ----------------------------------------------------

TEST_F(InputsTest, SqliteBackendChecksAllThreeAndReachesReady) {
  makeValidInputs();
  ASSERT_TRUE(test::writeFile(path("out.dbf"), validManager()));  // holds records: warns
  app().MSQLOPCALL = "DK0XX";
  app().MSQLSERVER = "db.example";
  // A connection left from the MySQL backend is given up.
  app().OSERVER = std::shared_ptr<MySqlConnection>(reinterpret_cast<MySqlConnection*>(&m_dir),
                                                   [](MySqlConnection*) {});

  // Two rounds: switching to SQLite while already on it checks all three inputs again and warns
  // again.
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    m_script->clear();
    SETSQLDB(1);
    EXPECT_FALSE(app().USEMYSQL);
    EXPECT_EQ(app().OSERVER, nullptr);
    EXPECT_TRUE(action("pusqlite")->isChecked());
    EXPECT_FALSE(action("pumysql")->isChecked());
    EXPECT_TRUE(submenu("poplsqlpar")->menuAction()->isEnabled());
    EXPECT_FALSE(submenu("popmysqlpar")->menuAction()->isEnabled());
    EXPECT_EQ(action("conlscall")->text(), "OP-Call : DK0XX");
    EXPECT_EQ(action("conmscall")->text(), "OP-Call : DK0XX");
    // The MySQL parameter captions are refreshed from the state, which here still holds the start
    // values apart from the server.
    EXPECT_EQ(action("conmsserver")->text(), "Server : db.example");
    EXPECT_EQ(action("conmsport")->text(), "Port : 3306");
    EXPECT_EQ(action("conmsdb")->text(), "DB-Name : log4om2");
    EXPECT_EQ(action("conmsuser")->text(), "User : root");
    EXPECT_TRUE(action("condsql")->isEnabled());
    for (const char* name : {"lsql", "tsql", "bsql"}) EXPECT_TRUE(widget(name)->isEnabled());
    EXPECT_TRUE(app().SQLOK && app().MGROK && app().OUTOK);
    expectOnlyBox(kit::Icon::Exclamation, "erroutrec", kWarning);  // on every switch
    EXPECT_EQ(app().STATFLAG, StatusState::Ready);
    EXPECT_TRUE(hasFocus("brun"));
  }
}

TEST_F(InputsTest, MySqlBackendWithTheLibraryDisablesTheLogbookRow) {
  makeValidInputs();
  setMySqlClientLibraryFinder({});  // the real library: a name alone loads nothing
  app().MSQLPORT = "1";             // nothing listens there
  SETSQLDB(2);
  EXPECT_TRUE(app().USEMYSQL);
  EXPECT_TRUE(action("pumysql")->isChecked());
  EXPECT_FALSE(action("pusqlite")->isChecked());
  EXPECT_FALSE(submenu("poplsqlpar")->menuAction()->isEnabled());
  EXPECT_TRUE(submenu("popmysqlpar")->menuAction()->isEnabled());
  EXPECT_FALSE(action("condsql")->isEnabled());
  for (const char* name : {"lsql", "tsql", "bsql", "besql"})
    EXPECT_FALSE(widget(name)->isEnabled());
  EXPECT_FALSE(app().SQLOK);  // the logbook file is not looked at
  EXPECT_TRUE(label("tsql")->text().isEmpty());
  EXPECT_TRUE(app().MGROK && app().OUTOK);
  ASSERT_EQ(m_script->boxes().size(), 1u);
  // The text starts with the translated connection error and an ERROR heading, separated by CR LF
  // pairs; the rest is the client's own message.
  EXPECT_TRUE(m_script->boxes()[0].text.startsWith(T("errsqlconn") + "\r\n\r\nERROR:\r\n"));
  EXPECT_EQ(m_script->boxes()[0].title, "Kovrin - MySQL-Error");
  // No connection: select, and the focus on Exit.
  EXPECT_EQ(app().STATFLAG, StatusState::Select);
  EXPECT_FALSE(widget("brun")->isEnabled());
  EXPECT_TRUE(hasFocus("bexit"));

  // Back to SQLite: the row comes back and the logbook is checked.
  m_script->clear();
  SETSQLDB(1);
  EXPECT_TRUE(widget("tsql")->isEnabled());
  EXPECT_TRUE(app().SQLOK);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
}

// A finder that returns an empty path means no client library. A warning box follows and the
// backend stays on SQLite, with the inputs still Ready.
TEST_F(InputsTest, MySqlBackendWithoutTheLibraryWarnsAndStaysOnSqlite) {
  makeValidInputs();
  setMySqlClientLibraryFinder([] { return QString(); });
  SETSQLDB(2);
  expectOnlyBox(kit::Icon::Exclamation, "errsqldll", "Kovrin - MySQL");
  EXPECT_FALSE(app().USEMYSQL);
  EXPECT_TRUE(action("pusqlite")->isChecked());
  EXPECT_FALSE(action("pumysql")->isChecked());
  EXPECT_TRUE(app().SQLOK);
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
}

}  // namespace

// ---- files that are one file, and cut tables ------------------------------

TEST_F(InputsTest, OutputPathThatReachesTheManagerTableAnotherWayIsRefused) {
  // The manager table is chosen first so its path is shown. The . and .. spellings name the same
  // file in another way and must be refused as identical, with no file left behind.
  ASSERT_TRUE(QDir().mkpath(path("data")));
  const QString mgr = path("data/mgr.dbf");
  ASSERT_TRUE(test::writeFile(mgr, validManager()));
  m_script->answerText(mgr);
  SETMGRFILE(true);
  ASSERT_TRUE(app().MGROK);
  const Snapshot before = snapshot(m_dir.path());
  for (const QString& alias : {path("data/./mgr.dbf"), path("data/../data/mgr.dbf")}) {
    SCOPED_TRACE(alias.toStdString());
    m_script->clear();
    m_script->answerText(alias);
    SETOUTFILE(true);
    EXPECT_FALSE(app().OUTOK);
    EXPECT_EQ(displayColour(label("tout")), kDisplayInvalid);
    expectOnlyBox(kit::Icon::Stop, "erridentchk", kError);
    EXPECT_EQ(snapshot(m_dir.path()), before);
  }
}

TEST_F(InputsTest, CutManagerTableNamesTheReason) {
  const QString file = path("mgr cut.dbf");
  const QByteArray whole = validManager();
  // The table loses its last six bytes: the 0x1A end byte and five bytes of the last record.
  ASSERT_TRUE(test::writeFile(file, whole.left(whole.size() - 6)));
  const Snapshot before = snapshot(m_dir.path());
  // In both languages the box joins the general refusal and the cut-table reason with a blank line
  // between them.
  for (const char* code : {"EN", "DE"}) {
    SCOPED_TRACE(code);
    lang().SetLang(code);
    m_script->clear();
    EXPECT_FALSE(CHECKMGRFILE(file));
    EXPECT_EQ(displayColour(label("tmgr")), kDisplayInvalid);
    const auto boxes = m_script->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_EQ(boxes[0].text, T("errmgrchk") + "\r\n\r\n" + T("errmgrcut"));
  }
  // Switches back to English for the tests that follow.
  lang().SetLang("EN");
  EXPECT_EQ(snapshot(m_dir.path()), before);
}

// ---- typing a date ----------------------------------------------------------

// Each typed change is checked at once, but the focus stays in the picker
// until the date is done; then it goes to Run.
TEST_F(InputsTest, TypedDateKeepsTheFocusUntilItIsDone) {
  QCoreApplication::processEvents();  // what earlier tests left queued
  // All three inputs are marked as passing, so a good date range reaches Ready.
  app().SQLOK = app().MGROK = app().OUTOK = true;
  {
    const QSignalBlocker b1(picker("dpfrom")), b2(picker("dpto"));
    picker("dpfrom")->setValue(QDate(2023, 5, 10));
    picker("dpto")->setValue(QDate(2023, 12, 31));
  }
  QDateEdit* edit = picker("dpfrom")->dateEdit();
  edit->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  // Home puts the cursor in the first section, which is the month in the English form. Two presses
  // of Up move the month from May to July.
  QTest::keyClick(edit, Qt::Key_Home);  // the month in the English form
  QTest::keyClick(edit, Qt::Key_Up);
  QTest::keyClick(edit, Qt::Key_Up);
  QCoreApplication::processEvents();
  EXPECT_EQ(picker("dpfrom")->value(), QDate(2023, 7, 10));
  EXPECT_EQ(app().SFROMDATE, "20230710");
  EXPECT_EQ(app().STATFLAG, StatusState::Ready);
  EXPECT_TRUE(hasFocus("dpfrom"));
  EXPECT_FALSE(hasFocus("brun"));
  expectNoBox();

  // Return finishes the date, and only then does the focus move to Run.
  QTest::keyClick(edit, Qt::Key_Return);
  QCoreApplication::processEvents();
  EXPECT_TRUE(hasFocus("brun"));
  expectNoBox();

  // Typed past the to-date: the range check speaks at once, the focus is
  // the picker's.
  {
    const QSignalBlocker b1(picker("dpfrom")), b2(picker("dpto"));
    picker("dpfrom")->setValue(QDate(2023, 5, 10));
    picker("dpto")->setValue(QDate(2023, 6, 1));
  }
  edit->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  m_script->clear();
  // One press of Up moves the from-date a month on, into June, past the to-date on the first of
  // June.
  QTest::keyClick(edit, Qt::Key_Home);
  QTest::keyClick(edit, Qt::Key_Up);
  QCoreApplication::processEvents();
  expectOnlyBox(kit::Icon::Stop, "errdatechk", kError);
  EXPECT_EQ(app().STATFLAG, StatusState::Error);
  EXPECT_TRUE(hasFocus("dpfrom"));
}
