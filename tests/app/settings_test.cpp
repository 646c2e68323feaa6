/*
 * Tests loading settings from a per-user QSettings file and saving them back. The fixture points
 * the user-scope settings path at a temporary folder and restarts the main window before every
 * case. Each test writes what an earlier run left with store, then runs LOADSETTINGS or
 * ACTIVATEMFORM and checks the application state, the widgets or the file. saveSettings returns
 * the names of the keys it wrote, so an empty list proves that unchanged state writes nothing.
 * Table-driven tests call freshStart per case so no file or state carries over into the next case.
 */
#include "app/settings.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QCheckBox>
#include <QDate>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <optional>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "app/appstate.h"
#include "app/langswitch.h"
#include "app/layout.h"
#include "app/mform.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "platform/sysinfo.h"
#include "support/mainform_fixture.h"
#include "support/testutil.h"

using namespace kovrin;

namespace {

// Formats a date as the eight-digit text the settings and date pickers use, e.g. 3 Feb 2001 gives
// "20010203".
QString ymd(const QDate& d) {
  return d.toString("yyyyMMdd");
}
// The expected first-run FromDate and ToDate, and the value a ToDate of yesterday is moved to, are
// built from this.
QString today() {
  return ymd(QDate::currentDate());
}

// The name must match a QLabel the main form defines; the result of findChild is used without a
// check.
QString ctlText(const char* name) {
  return mForm()->findChild<QLabel*>(name)->text();
}
// A path display's text and whether it is shown as plain text.
QString shownAs(const char* name) {
  // Adds "|plain" or "|markup" so a single comparison checks both the text and how it is rendered,
  // e.g. "/a/<b>x</b>.dbf|plain".
  const auto* l = mForm()->findChild<QLabel*>(name);
  return l->text() + (l->textFormat() == Qt::PlainText ? "|plain" : "|markup");
}
QString pickerText(const char* name) {
  // An empty date reads back here as eight spaces, which is how the FromDate cases below expect
  // it.
  return mForm()->findChild<kit::DatePicker*>(name)->ymd();
}

// A start up to the settings: the window defined, shown and sized from a
// 1920 x 1017 full-screen client area, with the settings kept in a folder
// of the test's own.
class Settings : public test::MainFormFixture {
 protected:
  // The settings path is redirected before MainFormFixture::SetUp and freshStart run, so neither
  // reads nor writes the user's real settings.
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_dir.path());
    MainFormFixture::SetUp();
    freshStart();
  }

  void freshStart() {
    // Without the file the next LOADSETTINGS is a first run, unless store writes values first.
    QFile::remove(file());
    startState();
    // The correction factor 841 / 1017 set here reappears in the expected FontSize of the
    // first-run test.
    setScreen(1920, 1017, 841.0 / 1017);
    MainForm* f = showForm();
    // For this screen the start bounds come out as 598, 268, 724 x 480, the values the first-run
    // test expects.
    const QRect b = mainWindowStartBounds(app().SCRWIDTH, app().SCRHEIGHT, app().SCRCORR);
    setWindowBounds(f, b.x(), b.y(), b.width(), b.height());
    // Forgets message boxes from earlier starts, so each check counts only the boxes its own load
    // shows.
    m_kit.clear();
  }

  // The file that the organization and application names used by store and stored resolve to under
  // the redirected path.
  QString file() const { return m_dir.path() + "/Parsek/Kovrin.conf"; }

  // Stores values as another run left them; an invalid QVariant removes one.
  // "Version" is the current one unless given.
  void store(const std::vector<std::pair<QString, QVariant>>& values) {
    // Version is written before the values, so a "Version" entry among them replaces the current
    // one.
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
    s.setValue("Version", AppVersion);
    for (const auto& [name, value] : values) {
      // An invalid QVariant is the tables' "none": the key is removed, as in a file that never had
      // it.
      if (value.isValid())
        s.setValue(name, value);
      else
        s.remove(name);
    }
  }
  // Returns the value with its stored type, so tests can check that a saved value is text and not
  // a number.
  QVariant stored(const QString& name) const {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
    return s.value(name);
  }

  QTemporaryDir m_dir;
};

}  // namespace

// On a first run there is no stored version to differ from, so no warning box appears; the whole
// current state is written.
TEST_F(Settings, FirstRunStoresTheCurrentStateAsText) {
  ASSERT_FALSE(QFileInfo::exists(file()));
  LOADSETTINGS();
  ASSERT_TRUE(QFileInfo::exists(file()));
  EXPECT_TRUE(m_kit.boxes().empty());

  QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
  // Both lists are sorted because allKeys need not give the order settingNames uses.
  QStringList keys = s.allKeys(), names = settingNames();
  keys.sort();
  names.sort();
  EXPECT_EQ(keys, names);
  // 22 values are checked in the table below and FontSize is the 23rd, checked apart as a derived
  // number: 480 * 0.0249 * 841 / 1017 is about 9.884.
  EXPECT_EQ(names.size(), 23);

  // Every value is stored as QString, numbers included, and booleans as "Yes" or "No".
  const std::pair<const char*, QString> expected[] = {{"Version", "1.4.1.0"},
                                                      {"PosX", "598"},
                                                      {"PosY", "268"},
                                                      {"Width", "724"},
                                                      {"Height", "480"},
                                                      {"Language", "EN"},
                                                      {"FontName", app().APPFONTNAME},
                                                      {"Log4OMSqlVersion", "2"},
                                                      {"SQLiteFile", ""},
                                                      {"ManagerFile", ""},
                                                      {"OutFile", ""},
                                                      {"FromDate", today()},
                                                      {"ToDate", today()},
                                                      {"UseMySQL", "No"},
                                                      {"MySQLServer", "127.0.0.1"},
                                                      {"MySQLDB", "log4om2"},
                                                      {"MySQLPort", "3306"},
                                                      {"MySQLUser", "root"},
                                                      {"MySQLPass", ""},
                                                      {"MySQLCall", ""},
                                                      {"IncludeLOTW", "Yes"},
                                                      {"IncludeEQSL", "No"}};
  for (const auto& [name, value] : expected) {
    EXPECT_EQ(s.value(name).typeId(), QMetaType::QString) << name;
    EXPECT_EQ(s.value(name).toString(), value) << name;
  }
  // The size the layout derived from the window's height, with its fraction.
  EXPECT_NEAR(s.value("FontSize").toString().toDouble(), 480 * 0.0249 * 841 / 1017, 1e-9);

  // Read back: the first run's store wins over the loading defaults.
  EXPECT_EQ(app().MSQLDB, "log4om2");
  // The flags read back from the "Yes" and "No" texts just stored.
  EXPECT_FALSE(app().INCEQSL);
  EXPECT_TRUE(app().INCLOTW);
  EXPECT_FALSE(app().USEMYSQL);
  EXPECT_EQ(windowBounds(mForm()), QRect(598, 268, 724, 480));
}

// Writing nothing also leaves the file's modification time and bytes as they were.
TEST_F(Settings, ClosingWithoutAChangeWritesNothing) {
  LOADSETTINGS();
  // The resize handler and a switch to the current language run again, so any value they change
  // would show up as a written key.
  MFORMRESIZE();
  CHANGELANG(app().APPLANG);
  // An old time set by hand shows whether the save touched the file, even if it would rewrite
  // identical bytes.
  const QDateTime old(QDate(2001, 2, 3), QTime(4, 5, 6));
  {
    // The scope closes the file before its contents are read.
    QFile f(file());
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(old, QFileDevice::FileModificationTime));
  }
  const QByteArray before = test::readFile(file());

  EXPECT_EQ(saveSettings(), QStringList());
  EXPECT_EQ(QFileInfo(file()).lastModified(), old);
  EXPECT_EQ(test::readFile(file()), before);

  // Id 2 stores "DE", and only the Language key is written.
  CHANGELANG(2);
  EXPECT_EQ(saveSettings(), QStringList{"Language"});
  EXPECT_EQ(stored("Language").toString(), "DE");
}

// Every key stored here loads and saves back unchanged; eight spaces in FromDate stand for an
// empty date.
TEST_F(Settings, EveryValueSurvivesARoundTrip) {
  // A ToDate ten days back loads unchanged, unlike yesterday's date in the corrections test.
  const QString earlier = ymd(QDate::currentDate().addDays(-10));
  store({{"PosX", "40"},
         {"PosY", "30"},
         {"Width", "800"},
         {"Height", "560"},
         {"Language", "DE"},
         {"FontName", "DejaVu Serif"},
         {"FontSize", "12.5"},
         {"Log4OMSqlVersion", "1"},
         {"SQLiteFile", "/logs/log.SQLite"},
         {"ManagerFile", "/winqsl/mgr.dbf"},
         {"OutFile", "/out/qsl.dbf"},
         {"FromDate", "        "},
         {"ToDate", earlier},
         {"UseMySQL", "Yes"},
         {"MySQLServer", "db.example.org"},
         {"MySQLDB", "logs"},
         {"MySQLPort", "3307"},
         {"MySQLUser", "ham"},
         {"MySQLPass", "A1B2C3D4E5F6"},
         {"MySQLCall", "DL1ABC"},
         {"IncludeLOTW", "No"},
         {"IncludeEQSL", "Yes"}});
  LOADSETTINGS();
  // The save finds no change only with these boxes matching the loaded flags, as they would after
  // the init handler.
  ctl<QCheckBox>("cblotw")->setChecked(app().INCLOTW);  // as the init handler does
  ctl<QCheckBox>("cbeqsl")->setChecked(app().INCEQSL);
  EXPECT_EQ(app().MSQLPASS, "A1B2C3D4E5F6");  // kept in its stored form
  // An empty list means no key differed from what was loaded.
  EXPECT_EQ(saveSettings(), QStringList());
}

TEST_F(Settings, WindowBoundsAreCorrected) {
  // An invalid QVariant, so store removes the key.
  const QVariant none;
  // Worked cases: 300 x 200 rises to the 460 x 350 minimum; x 5000 lies beyond the 1920 width and
  // becomes 1920 - 700 = 1220, y 3000 becomes 1017 - 480 = 537; a position equal to the width or
  // height is kept. " 12px" reads as 12, "abc" as 0, "800.7" as 800; a missing or non-text size
  // gives the computed 724 x 480.
  const struct {
    QVariant x, y, width, height;
    QRect loaded;
  } cases[] = {
      {"100", "50", "300", "200", {100, 50, 460, 350}},    // raised to the minimum
      {"5000", "40", "700", "480", {1220, 40, 700, 480}},  // pulled back to the right end
      {"10", "3000", "700", "480", {10, 537, 700, 480}},   // pulled back to the lower end
      {"99999999999", "40", "700", "480", {1220, 40, 700, 480}},
      {"1920", "1017", "700", "480", {1920, 1017, 700, 480}},  // on the ends: kept
      {" 12px", "abc", "800.7", "600", {12, 0, 800, 600}},
      {"-20", "-10", "700", "480", {-20, -10, 700, 480}},
      {"30", "20", none, none, {30, 20, 724, 480}},  // missing: the computed size
      {"30", "20", QByteArray("900"), QStringList{"900", "1"}, {30, 20, 724, 480}},  // not text
      {none, none, "700", "400", {598, 268, 700, 400}},
  };
  for (const auto& c : cases) {
    // Each case starts from no file and the fixed screen, so earlier bounds can't leak into it.
    freshStart();
    store({{"PosX", c.x}, {"PosY", c.y}, {"Width", c.width}, {"Height", c.height}});
    LOADSETTINGS();
    EXPECT_EQ(windowBounds(mForm()), c.loaded)
        << c.x.toString().toStdString() << ' ' << c.y.toString().toStdString() << ' '
        << c.width.toString().toStdString() << ' ' << c.height.toString().toStdString();
  }
}

TEST_F(Settings, StoredTextsAreCorrectedOnLoading) {
  const QVariant none;
  const QString dayBefore = ymd(QDate::currentDate().addDays(-2));
  // Wraps a bool member as a getter returning "0" or "1", so flags and texts share one expected
  // column.
  auto flag = [](bool AppState::*m) { return [m] { return QString::number(app().*m); }; };
  // Wraps a QString member the same way.
  auto text = [](QString AppState::*m) { return [m] { return app().*m; }; };
  // UseMySQL is on for text holding "yes" in any case and off for "1", blank, missing or non-text;
  // IncludeLOTW and IncludeEQSL are on for blank or missing text and off for "no". Texts are
  // trimmed, and blank server, port or database names fall back to defaults; the database default
  // here is "Kovrin", not the "log4om2" a first run stores.
  const struct {
    const char* name;
    QVariant stored;
    // A std::function so that member getters and plain lambdas fit one field.
    std::function<QString()> loaded;
    QString expected;
  } cases[] = {
      {"UseMySQL", "yes please", flag(&AppState::USEMYSQL), "1"},
      {"UseMySQL", "Oh yEs", flag(&AppState::USEMYSQL), "1"},
      {"UseMySQL", "No", flag(&AppState::USEMYSQL), "0"},
      {"UseMySQL", "1", flag(&AppState::USEMYSQL), "0"},
      {"UseMySQL", "", flag(&AppState::USEMYSQL), "0"},
      {"UseMySQL", none, flag(&AppState::USEMYSQL), "0"},
      {"UseMySQL", QStringList{"Yes", "Yes"}, flag(&AppState::USEMYSQL), "0"},  // not text
      {"IncludeLOTW", "  ", flag(&AppState::INCLOTW), "1"},
      {"IncludeLOTW", "no", flag(&AppState::INCLOTW), "0"},
      {"IncludeEQSL", none, flag(&AppState::INCEQSL), "1"},
      {"IncludeEQSL", "YES", flag(&AppState::INCEQSL), "1"},
      {"MySQLServer", "   ", text(&AppState::MSQLSERVER), "127.0.0.1"},
      {"MySQLServer", " db.example.org ", text(&AppState::MSQLSERVER), "db.example.org"},
      {"MySQLPort", "", text(&AppState::MSQLPORT), "3306"},
      {"MySQLDB", "", text(&AppState::MSQLDB), "Kovrin"},
      {"MySQLDB", none, text(&AppState::MSQLDB), "Kovrin"},
      {"MySQLUser", none, text(&AppState::MSQLUSER), "root"},
      {"MySQLPass", none, text(&AppState::MSQLPASS), ""},
      {"MySQLCall", "  dl1abc  ", text(&AppState::MSQLOPCALL), "DL1ABC"},
      {"MySQLCall", " ", text(&AppState::MSQLOPCALL), ""},
      {"Log4OMSqlVersion", "3", [] { return QString::number(app().SQLVERS); }, "2"},
      {"Log4OMSqlVersion", " 1 ", [] { return QString::number(app().SQLVERS); }, "1"},
      {"Log4OMSqlVersion", "abc", [] { return QString::number(app().SQLVERS); }, "2"},
      {"FontSize", "8", [] { return QString::number(app().APPFONTSIZE); }, "10"},
      {"FontSize", "12.5", [] { return QString::number(app().APPFONTSIZE); }, "12.5"},
      {"FontName", "  DejaVu Serif ", text(&AppState::APPFONTNAME), "DejaVu Serif"},
      {"Language", "  DE ", text(&AppState::APPLANG), "DE"},
      {"SQLiteFile", " /logs/log.SQLite ", [] { return ctlText("tsql") + "|" + app().SQLFILE; },
       "/logs/log.SQLite|/logs/log.SQLite"},
      {"SQLiteFile", none, text(&AppState::SQLFILE), ""},
      // A path is shown as it is, never as markup.
      {"SQLiteFile", "/logs/<b>old</b>.SQLite", [] { return shownAs("tsql"); },
       "/logs/<b>old</b>.SQLite|plain"},
      {"ManagerFile", "/mgr/<i>x</i>.dbf", [] { return shownAs("tmgr"); },
       "/mgr/<i>x</i>.dbf|plain"},
      {"OutFile", "/out/qsl.dbf", text(&AppState::CSVOFILE), "/out/qsl.csv"},
      {"OutFile", "a.db", text(&AppState::CSVOFILE), ".csv"},
      {"OutFile", "", text(&AppState::CSVOFILE), ""},
      {"FromDate", "        ", [] { return pickerText("dpfrom") + "|" + app().SFROMDATE; },
       "        |"},
      {"FromDate", "20240115", [] { return pickerText("dpfrom") + "|" + app().SFROMDATE; },
       "20240115|20240115"},
      {"FromDate", "2024011", [] { return pickerText("dpfrom") + "|" + app().SFROMDATE; },
       "        |"},
      {"ToDate", ymd(QDate::currentDate().addDays(-1)),
       [] { return pickerText("dpto") + "|" + app().STODATE; }, today() + "|" + today()},
      {"ToDate", dayBefore, [] { return pickerText("dpto") + "|" + app().STODATE; },
       dayBefore + "|" + dayBefore},
  };
  // More rules from the table: the call is upper-cased, a Log4OMSqlVersion of "3" or "abc" becomes
  // 2, FontSize 8 rises to 10, OutFile gets the suffix ".csv", a seven-digit FromDate empties the
  // date, and a ToDate of yesterday becomes today while one two days back is kept.
  for (const auto& c : cases) {
    freshStart();
    store({{c.name, c.stored}});
    LOADSETTINGS();
    // The message names the key and its stored text, so a failing case is identified.
    EXPECT_EQ(c.loaded(), c.expected)
        << c.name << " \"" << c.stored.toString().toStdString() << '"';
  }
}

TEST_F(Settings, EmptyLanguageAppliesTheStartRuleAgain) {
  store({{"Language", "   "}});
  // Both values are preset to something the rule must overwrite, so a load that leaves them alone
  // fails.
  setDateFormat(DateFormat::DMY);
  app().APPLANG = "XX";
  LOADSETTINGS();
  // The keyboard layout in use decides, as at start.
  EXPECT_EQ(app().APPLANG, GETKEYBOARDMODE() == 1031 ? "DE" : "EN");
  EXPECT_EQ(dateFormat(), GETKEYBOARDMODE() == 1031 ? DateFormat::DMY : DateFormat::MDY);
}

TEST_F(Settings, AnotherVersionWarnsAndLoadingGoesOn) {
  // A version with an extra trailing part or with surrounding spaces counts as the same; a lower
  // number or a missing part warns.
  const struct {
    QVariant version;
    bool warns;
  } cases[] = {{"1.4.1.0", false},
               {"1.4.1.0.7", false},
               {" 1.4.1.0 ", false},
               {"1.3.0.0", true},
               {"1.4.1", true}};
  for (const auto& c : cases) {
    freshStart();
    // A stored MySQLDB shows that values still load after the warning.
    store({{"Version", c.version}, {"MySQLDB", "logs"}});
    LOADSETTINGS();
    const auto boxes = m_kit.boxes();
    // An ASSERT, so boxes[0] is never read when no box was shown.
    ASSERT_EQ(boxes.size(), c.warns ? 1u : 0u) << c.version.toString().toStdString();
    if (c.warns) {
      EXPECT_EQ(boxes[0].icon, kit::Icon::Exclamation);
      EXPECT_EQ(boxes[0].title, "Kovrin - Warning");
      EXPECT_EQ(boxes[0].text, T("verschk"));
    }
    EXPECT_EQ(app().MSQLDB, "logs");
    EXPECT_EQ(stored("Version"), c.version);  // the close stores the current one
  }
}

// A version stored as a byte array is treated as no version: no warning, and the current state,
// with its "log4om2" database, overwrites the file.
TEST_F(Settings, AVersionThatIsNotTextMakesAFirstRun) {
  store({{"Version", QByteArray("1.4.1.0")}, {"MySQLDB", "logs"}});
  LOADSETTINGS();
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_EQ(stored("Version").typeId(), QMetaType::QString);
  EXPECT_EQ(stored("Version").toString(), "1.4.1.0");
  EXPECT_EQ(stored("MySQLDB").toString(), "log4om2");  // the current state was stored
}

namespace {

// A Log4OM 2 logbook as far as its check reads it.
void makeLogbook(const QString& path) {
  // Writes only the Informations table with a program name and database version, which is all the
  // logbook check reads.
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.toUtf8().constData(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE Informations (ProgramName TEXT, DBVersion TEXT);"
                         "INSERT INTO Informations VALUES ('Log4OM2', '2.0');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  // Closed before the form opens the same file.
  sqlite3_close(db);
}

// A manager table with one record.
void makeManagerTable(const QString& path) {
  // Converted through UTF-16 so the temporary folder's name reaches the filesystem path intact.
  const std::filesystem::path file(path.toStdU16String());
  std::string error;
  // Two character fields, 12 wide with no decimals.
  ASSERT_TRUE(dbf::create(file, {{"RUFZEICHEN", 'C', 12, 0}, {"MANAGER", 'C', 12, 0}}, &error))
      << error;
  dbf::Table t;
  // Opened exclusively to append the one record; the close's result is checked like every other
  // step.
  ASSERT_TRUE(t.open(file, dbf::Share::Exclusive)) << t.error();
  ASSERT_TRUE(t.append());
  ASSERT_TRUE(t.fieldPut("RUFZEICHEN", "VP8ABC"));
  ASSERT_TRUE(t.fieldPut("MANAGER", "G4XYZ"));
  ASSERT_TRUE(t.close());
}

}  // namespace

// With a logbook and an output path that pass their checks, the manager file alone decides between
// Ready and Select.
TEST_F(Settings, StartWithSavedValidPathsEndsReady) {
  QTemporaryDir data;
  const QString logbook = data.filePath("log.SQLite");
  const QString manager = data.filePath("mgr.dbf");
  const QString output = data.filePath("out.dbf");
  makeLogbook(logbook);
  makeManagerTable(manager);
  const struct {
    QString manager;
    StatusState state;
    const char* focus;
  } cases[] = {{manager, StatusState::Ready, "brun"},
               {data.filePath("missing.dbf"), StatusState::Select, "bexit"}};
  for (const auto& c : cases) {
    freshStart();
    store({{"SQLiteFile", logbook}, {"ManagerFile", c.manager}, {"OutFile", output}});
    // Activating the form loads the settings and runs the checks on the stored paths.
    ACTIVATEMFORM();
    const std::string label = c.manager.toStdString();
    EXPECT_EQ(app().STATFLAG, c.state) << label;
    EXPECT_EQ(ctl("brun")->isEnabled(), c.state == StatusState::Ready) << label;
    EXPECT_EQ(mForm()->focusWidget(), ctl(c.focus)) << label;
    EXPECT_EQ(ctlText("tsql"), logbook);
    EXPECT_EQ(ctlText("tmgr"), c.manager);
    // The output path's ".dbf" suffix is replaced by ".csv".
    EXPECT_EQ(app().CSVOFILE, data.filePath("out.csv"));
    EXPECT_FALSE(QFileInfo::exists(output)) << "the output check leaves no file behind";
  }
}

#ifndef Q_OS_WIN
// The file holds the stored password, which the built-in key reads back:
// made and kept readable by its owner only, under a usual umask too; an
// existing file's mode stays only where it is stricter.
TEST_F(Settings, TheFileIsReadableByItsOwnerOnly) {
  // The destructor below restores the old umask even when an ASSERT ends the test early.
  const mode_t mask = ::umask(022);  // new files 0644 unless made otherwise
  struct RestoreMask {
    mode_t mask;
    ~RestoreMask() { ::umask(mask); }
  } restore{mask};
  // Keeps the permission bits only and gives -1 if stat fails.
  auto mode = [this]() -> int {
    struct stat st;
    return ::stat(QFile::encodeName(file()).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
  };

  LOADSETTINGS();  // the first run stores the state
  EXPECT_EQ(mode(), 0600);
  // A new password makes the save write just that key.
  app().MSQLPASS = QStringLiteral("c3RvcmVk");
  EXPECT_EQ(saveSettings(), QStringList{"MySQLPass"});
  EXPECT_EQ(mode(), 0600);

  // Cases with change false show that a looser mode is tightened to 0600 even when no key is
  // written; 0400 is already stricter and is kept.
  const struct {
    int before;
    bool change;  // whether the save rewrites the file
    int after;
  } cases[] = {{0644, false, 0600}, {0644, true, 0600}, {0666, true, 0600}, {0640, false, 0600},
               {0604, true, 0600},  {0600, true, 0600}, {0400, false, 0400}};
  for (const auto& c : cases) {
    // The mode is traced in octal, as the cases are written.
    SCOPED_TRACE(testing::Message() << std::oct << c.before << (c.change ? " rewritten" : ""));
    freshStart();
    store({{"MySQLPass", "b2xk"}});
    LOADSETTINGS();
    // The mode is set after loading and before the save, so the save meets it on the existing
    // file.
    ASSERT_EQ(::chmod(QFile::encodeName(file()).constData(), mode_t(c.before)), 0);
    // The stored text again means no change; a different text makes the save rewrite the file.
    app().MSQLPASS = QString::fromLatin1(c.change ? "bmV3" : "b2xk");
    EXPECT_EQ(saveSettings().contains("MySQLPass"), c.change);
    EXPECT_EQ(mode(), c.after) << std::oct << mode();
    // Either way the file holds what the application holds.
    EXPECT_EQ(stored("MySQLPass").toString(), app().MSQLPASS);
  }
}
#endif
