/*
 * Tests the whole logbook run, PROCSQLITEMGR, inside a temporary folder. Each test calls prepare
 * to build a version 1 or 2 SQLite logbook and a manager table, then runs once or twice. It then
 * checks the result text, the boxes the Scripted object recorded, the logbook dump, the output
 * table and CSV, and the backups. RunTest resets the shared main form for each test and shortens
 * the run's busy timeout to 200 ms, restoring 5000 ms afterwards. The failure tests force one
 * condition each, such as an unwritable or held output, a missing or locked logbook, a trigger
 * refusing an update, or a folder where a file should go, and check what stays byte for byte.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <map>

#include "app/procmgr.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include "app/appstate.h"
#include "app/mform.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/sqlitedb.h"
#include "logbook/sqlitesource.h"
#include "runwindow.h"
#include "support/mainform_fixture.h"
#include "support/qttest.h"
#include "support/testutil.h"

using namespace kovrin;
using kovrin::test::FixtureQso;
using kovrin::test::meterVisible;
using kovrin::test::qsoId;
using kovrin::test::resetRunControls;
using kovrin::test::resetSharedForm;
using kovrin::test::ruleManagers;
using kovrin::test::ruleQsos;
using kovrin::test::sharedForm;
using kovrin::test::tbres;

namespace {

// The output table's records, each as its field texts trimmed, in file order.
std::vector<std::vector<std::string>> readTable(const QString& path) {
  std::vector<std::vector<std::string>> out;
  dbf::Table t;
  // A table that cannot be opened yields no records, so later size or index checks fail instead of
  // this helper.
  if (!t.open(std::filesystem::path(path.toStdU16String()))) return out;
  // Record and field numbers start at 1 and run up to recCount and fieldCount inclusive.
  for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
    t.goTo(r);
    std::vector<std::string> rec;
    for (int f = 1; f <= t.fieldCount(); ++f) {
      std::string v = t.fieldGet(f);
      while (!v.empty() && v.back() == ' ') v.pop_back();
      rec.push_back(v);
    }
    out.push_back(rec);
  }
  return out;
}

// A file this process cannot write, even as root: read-only permissions and,
// where those do not bind, the immutable flag.
class Unwritable {
 public:
  explicit Unwritable(const QString& path) : m_path(path) {
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
    // When the permission bits alone already refuse a read-write open, the immutable flag is not
    // tried.
    if (!writable()) return;
#ifdef __linux__
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
    if (fd >= 0) {
      int flags = 0;
      // The current flags are read first and the immutable bit is ORed in, so the file's other
      // flags are kept.
      if (ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags |= FS_IMMUTABLE_FL;
        // Only a successful set is remembered, so the destructor clears just a flag set here; if
        // setting fails, writable() stays true and the caller skips its test.
        m_immutable = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
      }
      ::close(fd);
    }
#endif
  }
  // The immutable flag is cleared before the permissions are restored, because an immutable file
  // refuses permission changes and removal.
  ~Unwritable() {
#ifdef __linux__
    if (m_immutable) {
      const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDONLY);
      int flags = 0;
      if (fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
        flags &= ~FS_IMMUTABLE_FL;
        ioctl(fd, FS_IOC_SETFLAGS, &flags);
      }
      if (fd >= 0) ::close(fd);
    }
#endif
    // Owner read and write are restored whatever the file had before, so the temporary folder can
    // delete it.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
  }
  // Tries a real read-write open instead of reading permission bits, so the result also reflects
  // root's override and the immutable flag.
  bool writable() const {
    QFile f(m_path);
    return f.open(QIODevice::ReadWrite);
  }

 private:
  QString m_path;
  bool m_immutable = false;
};

// Whether this process holds the file open, for a check while a box is up;
// nullopt where the platform cannot tell.
std::optional<bool> heldOpen(const QString& file) {
#ifdef __linux__
  // Canonical form resolves links and relative parts, matching the absolute targets of the
  // descriptor links.
  const QString target = QFileInfo(file).canonicalFilePath();
  // Each entry of /proc/self/fd is a link named after one descriptor of this process; without the
  // folder the answer is unknown.
  const QDir fds(QStringLiteral("/proc/self/fd"));
  if (!fds.exists()) return std::nullopt;
  // System widens the listing to links that do not point at regular files; only a link to the
  // logbook's own path can match.
  for (const QString& fd : fds.entryList(QDir::System | QDir::Files | QDir::NoDotAndDotDot)) {
    if (QFileInfo(fds.filePath(fd)).symLinkTarget() == target) return true;
  }
  return false;
#else
  (void)file;
  return std::nullopt;
#endif
}

// Notes, at each box, whether the logbook is still open.
class LogbookProbe : public kit::Scripted {
 public:
  bool messageBox(kit::Icon icon, kit::Buttons buttons, const QString& text, const QString& title,
                  bool systemModal) override {
    // The state is noted before delegating, so the box is still recorded and answered as by a
    // plain Scripted.
    openAtBox.push_back(heldOpen(app().SQLFILE));
    return Scripted::messageBox(icon, buttons, text, title, systemModal);
  }
  // One entry per box in the order shown; nullopt where heldOpen could not tell.
  std::vector<std::optional<bool>> openAtBox;
};

class RunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Every test drives the one shared main form, so without it nothing here can run.
    ASSERT_TRUE(sharedForm());
    ASSERT_TRUE(m_dir.isValid());
    resetSharedForm(m_dir.path(), QDate());
    m_script = std::make_unique<kit::Scripted>();
    // 200 ms keeps the lock tests short; TearDown sets 5000 ms again.
    setRunBusyTimeout(200);
    resetRunControls();
  }
  void TearDown() override {
    m_script.reset();
    setRunBusyTimeout(5000);
  }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  void prepare(int version, const std::vector<FixtureQso>& qsos = {},
               const std::vector<std::pair<std::string, std::string>>& managers = {}) {
    // m_version is kept for route and line, which need the version's id form and result tag.
    m_version = version;
    AppState& a = app();
    a.SQLVERS = version;
    // The logbook name holds a space, and the folder name holds one too.
    a.SQLFILE = path("Log Buch.SQLite");
    a.MGRFILE = path("mgr.dbf");
    // The output sits in its own subfolder, so a test can list that folder and find only the run's
    // files.
    QDir().mkpath(path("Ausgabe"));
    a.DBFOFILE = path("Ausgabe/qsl.dbf");
    a.CSVOFILE = csvPathFor(a.DBFOFILE);
    // An empty list falls back to the rule QSOs of this version, and an empty manager list falls
    // back to the rule managers.
    ASSERT_TRUE(test::makeLogbook(a.SQLFILE, version, qsos.empty() ? ruleQsos(version) : qsos));
    ASSERT_TRUE(test::makeManagerTable(a.MGRFILE, managers.empty() ? ruleManagers() : managers));
    if (managers.empty()) {
      // The entry of PA3NNN is flagged as deleted: the run finds it all the same.
      dbf::Table t;
      ASSERT_TRUE(t.open(std::filesystem::path(a.MGRFILE.toStdU16String()), dbf::Share::Exclusive));
      // The table is closed again, so the deletion mark is on disk before the snapshot and the
      // run.
      ASSERT_TRUE(t.goTo(12));
      ASSERT_TRUE(t.deleteRecord());
      ASSERT_TRUE(t.close());
    }
    // The snapshot is taken after all setup, so later dumps differ only by what the run did.
    m_before = test::dumpLog(a.SQLFILE);
  }

  // Returns the first matching row's route. nullopt comes both from no matching row and from an
  // element that is itself empty.
  std::optional<std::string> route(int id) {
    const auto r = test::routesOf(app().SQLFILE, qsoId(m_version, id));
    return r.empty() ? std::nullopt : r.front();
  }

  // Builds one result line. k 6 and 7 begin with the output table's path, and every other k begins
  // with the logbook path and version tag. For example, line(4, "11", "tbresupdmgr") at version 2
  // gives SQLFILE + " (v2): 11" + T("tbresupdmgr").
  QString line(int k, const QString& count, const char* key) const {
    const QString v = m_version == 1 ? " (v1): " : " (v2): ";
    const QString s = k == 6 || k == 7 ? app().DBFOFILE + ": " : app().SQLFILE + v;
    return s + count + T(key);
  }
  // The validation line and the count of selected QSOs, each ending in CR LF. A failure test
  // comparing the whole result with this shows the run stopped right after selection.
  QString firstLines(int n) const {
    return T("tbresval") + "\r\n" + line(2, QString::number(n), "tbresexp") + "\r\n";
  }

  // Requires exactly one box, with the Stop icon, the error title and text beginning with
  // textStart.
  void expectStop(const QString& textStart) {
    const auto boxes = m_script->boxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_TRUE(boxes[0].text.startsWith(textStart)) << boxes[0].text.toStdString();
    EXPECT_EQ(boxes[0].title, "Kovrin - Error");
  }

  // QTemporaryDir replaces the XXXXXX with a unique suffix; the rest puts a space and a non-ASCII
  // letter into every path the run sees.
  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/Kovrin Lauf \u00e4-XXXXXX")};
  std::unique_ptr<kit::Scripted> m_script;
  std::vector<std::vector<std::string>> m_before;
  int m_version = 2;
};

// Runs each test once per logbook version, 1 and 2, as instantiated below.
class RunVersionTest : public RunTest, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(RunVersionTest, WholeRunMatchesTheReviewedFiles) {
  const int v = GetParam();
  prepare(v);
  // A clean run succeeds without any box, hides the meter and enables both buttons again.
  EXPECT_TRUE(PROCSQLITEMGR());
  EXPECT_TRUE(m_script->boxes().empty());
  EXPECT_FALSE(meterVisible());
  EXPECT_TRUE(kit::control<QPushButton>("mForm", "brun")->isEnabled());
  EXPECT_TRUE(kit::control<QPushButton>("mForm", "beout")->isEnabled());

  // The result lines.
  const QString date = formatDate(QDate::currentDate());
  // Seventeen QSOs are selected. The manager line ends with today's date in the app's format, and
  // each later line carries the count its rule produced.
  const QString expected = firstLines(17) + app().MGRFILE + ": 12" + T("tbreslupd") + date +
                           ".\r\n" + line(4, "11", "tbresupdmgr") + "\r\n" +
                           line(5, "1", "tbresusemgr") + "\r\n" + line(6, "8", "tbresupdmgr") +
                           "\r\n" + line(7, "17", "tbresrecs") + "\r\n" + T("tbrestime");
  const QString shown = tbres();
  EXPECT_EQ(shown.left(expected.size()), expected);
  // Whatever follows the fixed text must be exactly a duration such as "0.37s", with two decimals.
  EXPECT_TRUE(QRegularExpression("^\\d+\\.\\d\\ds$").match(shown.mid(expected.size())).hasMatch())
      << shown.mid(expected.size()).toStdString();

  // The logbook: only qslvia changed, and only where the rules said so.
  const std::map<int, std::optional<std::string>> routes = {{1, ""},
                                                            {2, "DL2XYZ"},
                                                            {3, "BUREAU,DL2XYZ"},
                                                            {4, "QSL VIA DL2XYZ"},
                                                            {5, "DL9ZZ"},
                                                            {6, "BUREAU"},
                                                            {7, ""},
                                                            {8, "DIRECT"},
                                                            {9, "BUREAU OR DIRECT,DL2XYZ/QRP"},
                                                            {10, "dl1jjj"},
                                                            {11, "DL3KK"},
                                                            {13, "EQSL;LOTW"},
                                                            {14, std::nullopt},
                                                            {15, "DL2XYZ,BUREAU"},
                                                            {16, "PA9MGR"},
                                                            {17, "\xC3\xBC-QSL"}};
  for (const auto& [id, r] : routes) EXPECT_EQ(route(id), r) << "qsoid " << id;
  const auto after = test::dumpLog(app().SQLFILE);
  ASSERT_EQ(after.size(), m_before.size());
  for (size_t r = 0; r < after.size(); ++r)
    for (size_t c = 0; c < after[r].size(); ++c)
      if (after[r][c].rfind("qslvia=", 0) != 0) {
        EXPECT_EQ(after[r][c], m_before[r][c]);
      }

  // The output table: cleaned and sorted by route, then callsign; blank
  // routes after the others, a route beginning above Z after them.
  const auto table = readTable(app().DBFOFILE);
  std::vector<std::string> order, cleaned;
  for (const auto& rec : table) {
    // Field 0 is the callsign and field 13 the cleaned route; a callsign listed twice has two
    // QSOs.
    order.push_back(rec[0]);
    cleaned.push_back(rec[13]);
  }
  EXPECT_EQ(order,
            (std::vector<std::string>{"DL1BBB", "DL1CCC", "DL1DDD", "ON4NNN", "DL1KKK", "DL1KKK",
                                      "DL1EE", "DL1III", "PA3NNN", "DL1AAA", "DL1GGG", "DL1HHH",
                                      "DL1JJJ", "EA1LLL", "OK1MMM", "dl1fff", "ZZ9ZZZ"}));
  // Cleaned routes are cut to at most eight characters here, so a long route can keep only a
  // middle part.
  EXPECT_EQ(cleaned, (std::vector<std::string>{"DL2XYZ", "DL2XYZ", "DL2XYZ", "DL2XYZ,", "DL3KK",
                                               "DL3KK", "DL9ZZ", "OR DIREC", "PA9MGR", "", "", "",
                                               "", "", "", "", "\x81-QSL"}));

  // Whole files against the reviewed ones (the table's header date aside).
  test::expectReviewedOutput(QStringLiteral(KOVRIN_RUN_DATA), QString("run_v%1").arg(v));

  // Nothing temporary stays behind.
  EXPECT_FALSE(QFile::exists(path("kovrin.ntx")));
  // The index and the sorted copy the run makes in the working folder are both removed when it
  // ends.
  EXPECT_FALSE(QFile::exists(path("tmp.dbf")));
}

TEST_P(RunVersionTest, CsvLinesKeepTheSettledRoutes) {
  const int v = GetParam();
  prepare(v);
  ASSERT_TRUE(PROCSQLITEMGR());
  const QList<QByteArray> lines = test::readFile(app().CSVOFILE).split('\n');
  ASSERT_EQ(lines.size(), 19);  // header, 17 QSOs, nothing after the last CR LF
  EXPECT_TRUE(lines.last().isEmpty());
  std::map<QByteArray, QByteArray> byCall;
  for (int i = 0; i < 18; ++i) {
    // Every line, header included, must end in CR before its LF.
    ASSERT_TRUE(lines[i].endsWith('\r'));
    const QList<QByteArray> f = lines[i].chopped(1).split(';');
    // One record's line is exempt from the twenty-field count.
    if (f[0] != "EA1LLL") {
      EXPECT_EQ(f.size(), 20) << lines[i].toStdString();
    }
    // Lines are keyed by their first field, so a repeated callsign keeps its last line.
    byCall[f[0]] = lines[i].chopped(1);
  }
  // Unlike the table's cleaned column, the CSV keeps the route as settled in the logbook, in its
  // own case.
  EXPECT_EQ(byCall["DL1CCC"],
            "DL1CCC;tnx;20m;SSB;2023-01-03;2023;01;03;02:15:30;;14.07;DL0XX;DL0XX;Bureau,dl2xyz;"
            "59;57;Hans;Dipole;IC-7300;100.0");
  EXPECT_EQ(byCall["DL1BBB"].split(';')[1],
            "Gr\x81\xE1"
            "e aus M\x81nchen");
  EXPECT_EQ(byCall["DL1DDD"].split(';')[10], "7.01");
  EXPECT_EQ(byCall["DL1DDD"].split(';')[13], "QSL VIA DL2XYZ");
  EXPECT_EQ(byCall["DL1EE"].split(';')[19], "0.0");
  EXPECT_EQ(byCall["DL1III"].split(';')[1], QByteArray(48, 'x'));
  EXPECT_EQ(byCall["DL1III"].split(';')[13], "BUREAU or DIREC");
  EXPECT_EQ(byCall["DL1AAA"].split(';')[13], "");
  EXPECT_EQ(byCall["DL1JJJ"].split(';')[13], "");
  EXPECT_EQ(byCall["DL1BBB"].split(';')[13], "DL2XYZ");
  // The time field comes from a different fixture value in each logbook version.
  EXPECT_EQ(byCall["dl1fff"].split(';')[8], v == 1 ? "12:34:34" : "05:15:30");
  EXPECT_EQ(byCall["ZZ9ZZZ"].split(';')[13], "\x81-QSL");
}

INSTANTIATE_TEST_SUITE_P(Versions, RunVersionTest, ::testing::Values(1, 2));

TEST_F(RunTest, BackupsKeepTheTimesOfTheirSources) {
  prepare(2);
  ASSERT_TRUE(PROCSQLITEMGR());
  // First run: no output existed, so only the logbook was copied.
  QDir backups(path("Backup"));
  QStringList names = backups.entryList(QDir::Files);
  ASSERT_EQ(names.size(), 1);
  // A backup name is the source's base name, an underscore, 14 digits, a dot, 3 digits and the
  // source's extension.
  EXPECT_TRUE(QRegularExpression("^Log Buch_\\d{14}\\.\\d{3}\\.SQLite$").match(names[0]).hasMatch())
      << names[0].toStdString();

  // Giving all three sources an old modification time shows whether a backup keeps its source's
  // time or gets the copy time.
  const QDateTime old(QDate(2022, 3, 4), QTime(5, 6, 7));
  for (const QString& f : {app().SQLFILE, app().DBFOFILE, app().CSVOFILE}) {
    QFile file(f);
    // The file is opened first because setFileTime acts only on an open file.
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(old, QFileDevice::FileModificationTime));
  }
  const QByteArray oldTable = test::readFile(app().DBFOFILE);
  const QByteArray oldCsv = test::readFile(app().CSVOFILE);
  m_script->clear();
  ASSERT_TRUE(PROCSQLITEMGR());
  names = backups.entryList(QDir::Files, QDir::Name);
  // Four files: two logbook backups, and one backup each of the previous table and CSV.
  ASSERT_EQ(names.size(), 4);
  int logs = 0, tables = 0, csvs = 0;
  for (const QString& n : names) {
    const QFileInfo fi(backups.filePath(n));
    if (QRegularExpression("^qsl_\\d{14}\\.\\d{3}\\.dbf$").match(n).hasMatch()) {
      ++tables;
      EXPECT_EQ(fi.lastModified(), old);
      // The backup also holds the previous table byte for byte, not the new output.
      EXPECT_EQ(test::readFile(fi.filePath()), oldTable);
    } else if (QRegularExpression("^qsl_\\d{14}\\.\\d{3}\\.csv$").match(n).hasMatch()) {
      ++csvs;
      EXPECT_EQ(fi.lastModified(), old);
      EXPECT_EQ(test::readFile(fi.filePath()), oldCsv);
    } else if (n.startsWith("Log Buch_")) {
      ++logs;
    }
  }
  EXPECT_EQ(logs, 2);
  EXPECT_EQ(tables, 1);
  EXPECT_EQ(csvs, 1);
}

TEST_F(RunTest, ReadOnlyOutputTableGivesErroutchkAndKeepsTheOldTable) {
  prepare(1);
  ASSERT_TRUE(PROCSQLITEMGR());
  const QByteArray oldTable = test::readFile(app().DBFOFILE);
  const QByteArray oldCsv = test::readFile(app().CSVOFILE);
  Unwritable lock(app().DBFOFILE);
  // Permissions and the immutable flag may both fail to bind, for instance without the right
  // privileges.
  if (lock.writable()) GTEST_SKIP() << "no way to make a file unwritable here";
  m_script->clear();
  EXPECT_FALSE(PROCSQLITEMGR());
  expectStop(T("erroutchk"));
  // The result stops after the first two lines, so the output is checked after selection and
  // before anything is written.
  EXPECT_EQ(tbres(), firstLines(17));
  EXPECT_FALSE(meterVisible());
  EXPECT_EQ(test::readFile(app().DBFOFILE), oldTable);
  EXPECT_EQ(test::readFile(app().CSVOFILE), oldCsv);
}

TEST_F(RunTest, OutputTableHeldByAnotherProgramGivesErroutchkAndKeepsTheOldTable) {
  prepare(2);
  ASSERT_TRUE(PROCSQLITEMGR());
  const QByteArray oldTable = test::readFile(app().DBFOFILE);
  const QByteArray oldCsv = test::readFile(app().CSVOFILE);
  // A label program holding the table: the file itself may be written.
  dbf::Table holder;
  // An exclusive table open by this process stands for the other program; the file's permissions
  // are untouched.
  ASSERT_TRUE(holder.open(std::filesystem::path(app().DBFOFILE.toStdU16String()),
                          dbf::Share::Exclusive, "HOLDER"));
  m_script->clear();
  EXPECT_FALSE(PROCSQLITEMGR());
  expectStop(T("erroutchk"));
  EXPECT_EQ(tbres(), firstLines(17));
  EXPECT_FALSE(meterVisible());
  // The holder is released before the bytes are read back.
  holder.close();
  EXPECT_EQ(test::readFile(app().DBFOFILE), oldTable);
  EXPECT_EQ(test::readFile(app().CSVOFILE), oldCsv);
}

TEST_F(RunTest, VanishedLogbookGivesAClearError) {
  prepare(2);
  ASSERT_TRUE(QFile::remove(app().SQLFILE));
  EXPECT_FALSE(PROCSQLITEMGR());
  // The box text is the message, a blank line, then the SQLite error text.
  expectStop(T("errsqlchk") + "\r\n\r\nSQLite-Error: ");
  EXPECT_EQ(tbres(), "");
  EXPECT_FALSE(meterVisible());
  // The run opens the missing logbook without creating an empty one in its place.
  EXPECT_FALSE(QFile::exists(app().SQLFILE));  // never created
  EXPECT_FALSE(QFile::exists(app().DBFOFILE));
}

TEST_F(RunTest, LockedLogbookGivesAClearError) {
  prepare(1);
  auto other = sqlite::Db::open(app().SQLFILE, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  // An exclusive transaction on a second connection blocks reads too, so the run's check fails
  // after the 200 ms timeout.
  ASSERT_TRUE(other->exec("BEGIN EXCLUSIVE"));
  EXPECT_FALSE(PROCSQLITEMGR());
  other->exec("ROLLBACK");
  other.reset();
  expectStop(T("errsqlchk") + "\r\n\r\nSQLite-Error: database is locked");
  EXPECT_EQ(tbres(), "");
  EXPECT_FALSE(meterVisible());
}

// Without a backup of the logbook the run stops at once with its box; the
// logbook and the previous output stay byte for byte.
TEST_F(RunTest, ReadOnlyWorkingFolderShowsTheBackupBoxAndChangesNothing) {
  prepare(2);
  ASSERT_TRUE(PROCSQLITEMGR());
  ASSERT_TRUE(QDir().mkpath(path("work")));
  // APPDIR points to an empty working folder, which the block below makes read-only.
  app().APPDIR = path("work");
  const QByteArray logbook = test::readFile(app().SQLFILE);
  const QByteArray table = test::readFile(app().DBFOFILE);
  const QByteArray csv = test::readFile(app().CSVOFILE);
  const QString shown = tbres();
  m_script->clear();
  {
    // The folder becomes writable again when ro leaves this block, before the checks.
    test::ReadOnlyFolder ro(path("work"));
    ASSERT_TRUE(ro.ok());
    EXPECT_FALSE(PROCSQLITEMGR());
  }
  expectStop(T("errbackup"));
  EXPECT_EQ(test::readFile(app().SQLFILE), logbook);
  EXPECT_EQ(test::readFile(app().DBFOFILE), table);
  EXPECT_EQ(test::readFile(app().CSVOFILE), csv);
  // No backup, index or copy was left in the working folder.
  EXPECT_EQ(QDir(path("work")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
  EXPECT_EQ(tbres(), shown);
  EXPECT_FALSE(meterVisible());
}

// While the logbook waits for another program's lock, the window's timers
// and paints go on, and the run still ends soon after its budget.
TEST_F(RunTest, WindowStaysAliveWhileTheLogbookWaits) {
  prepare(2);
  // 600 ms is the budget each waiting write-back may spend.
  setRunBusyTimeout(600);
  auto other = sqlite::Db::open(app().SQLFILE, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  // IMMEDIATE takes the write lock but lets readers on, so selection works and each write-back
  // waits.
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  bool running = false;
  bool firedDuringRun = false;
  bool meterShown = false;
  // This timer fires only if the run processes events while it waits; running tells a firing
  // during the run from one after it.
  QTimer::singleShot(100, [&] {
    firedDuringRun = running;
    meterShown = meterVisible();
  });
  running = true;
  // The run still succeeds, with one warning box.
  EXPECT_TRUE(PROCSQLITEMGR());
  running = false;
  other->exec("ROLLBACK");
  other.reset();
  EXPECT_TRUE(firedDuringRun);
  EXPECT_TRUE(meterShown);
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  // The leading number counts the failed write-backs; 5 is the last SQLite error code, as in the
  // write-back tests.
  EXPECT_EQ(boxes[0].text, "9" + T("errsqlupd") + "\r\n\r\nSQLite-Error: 5");
  EXPECT_EQ(test::dumpLog(app().SQLFILE), m_before);
}

TEST_F(RunTest, NoQsoInTheRangeGivesErrsqlrec) {
  prepare(2);
  for (const char* name : {"dpfrom", "dpto"}) {
    auto* p = kit::control<kit::DatePicker>("mForm", name);
    // Blocking signals keeps the form's handlers from reacting to the dates.
    const QSignalBlocker block(p);
    p->setValue(QDate(2030, 1, 1));
  }
  EXPECT_FALSE(PROCSQLITEMGR());
  expectStop(T("errsqlrec"));
  EXPECT_EQ(tbres(), "");
  EXPECT_FALSE(meterVisible());
  EXPECT_FALSE(QFile::exists(app().DBFOFILE));
}

TEST_F(RunTest, DateRangeRefusedTouchesNothing) {
  prepare(2);
  auto* from = kit::control<kit::DatePicker>("mForm", "dpfrom");
  auto* to = kit::control<kit::DatePicker>("mForm", "dpto");
  {
    const QSignalBlocker b1(from), b2(to);
    from->setValue(QDate(2023, 2, 1));
    to->setValue(QDate(2023, 1, 1));
  }
  EXPECT_FALSE(PROCSQLITEMGR());
  // The refusal leaves four spaces as the result and stops before any backup is made.
  EXPECT_EQ(tbres(), "    ");
  EXPECT_FALSE(QDir(path("Backup")).exists());
  EXPECT_EQ(test::dumpLog(app().SQLFILE), m_before);
}

TEST_F(RunTest, FailedWriteBackIsCountedAndTheOthersStillSucceed) {
  prepare(1);
  {
    const auto db = sqlite::Db::open(app().SQLFILE, sqlite::Db::Mode::ReadWrite);
    ASSERT_TRUE(db);
    // The trigger aborts every update of qsoid 2, which SQLite reports as code 19.
    ASSERT_TRUE(
        db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON Log WHEN NEW.qsoid=2 BEGIN "
                 "SELECT RAISE(ABORT, 'refused'); END"));
  }
  // The plain Scripted is destroyed before the probe takes its place, so only one exists at a
  // time.
  m_script.reset();
  auto* probe = new LogbookProbe;
  m_script.reset(probe);
  EXPECT_TRUE(PROCSQLITEMGR());
  // The warning comes after the loop: the logbook is closed by then.
  ASSERT_EQ(probe->openAtBox.size(), 1u);
  // nullopt where heldOpen cannot tell; the check then is skipped.
  if (probe->openAtBox[0]) {
    EXPECT_FALSE(*probe->openAtBox[0]);
  }
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(boxes[0].title, "Kovrin - Warning");
  EXPECT_EQ(boxes[0].text, "1" + T("errsqlupd") + "\r\n\r\nSQLite-Error: 19");
  // The QSOs after the refused one were written back all the same.
  EXPECT_NE(tbres().indexOf(line(4, "10", "tbresupdmgr")), -1);
  EXPECT_NE(tbres().indexOf(line(6, "7", "tbresupdmgr")), -1);
  // The refused QSO keeps its original route, trailing blank included.
  EXPECT_EQ(route(2), std::optional<std::string>("dl1bbb "));
  EXPECT_EQ(route(3), std::optional<std::string>("BUREAU,DL2XYZ"));
  EXPECT_EQ(route(16), std::optional<std::string>("PA9MGR"));
}

TEST_F(RunTest, CsvThatCannotBeCreatedWarnsAndTheTableIsStillWritten) {
  prepare(2);
  // A folder at the CSV's path makes creating the file fail.
  ASSERT_TRUE(QDir().mkpath(app().CSVOFILE));  // a folder where the file should go
  EXPECT_TRUE(PROCSQLITEMGR());
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(boxes[0].text, T("erroutcsv"));
  EXPECT_EQ(boxes[0].title, "Kovrin - Warning");
  const auto table = readTable(app().DBFOFILE);
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table.front()[0], "DL1BBB");  // sorted
}

TEST_F(RunTest, SortedCopyThatCannotBeWrittenLeavesTheUnsortedTable) {
  prepare(2);
  // A folder named like the sorted copy in the working folder makes creating the copy fail.
  ASSERT_TRUE(QDir().mkpath(path("tmp.dbf")));  // the copy cannot be created
  EXPECT_TRUE(PROCSQLITEMGR());
  const auto boxes = m_script->boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].icon, kit::Icon::Exclamation);
  EXPECT_EQ(boxes[0].title, "Kovrin - Warning");
  const auto table = readTable(app().DBFOFILE);
  ASSERT_EQ(table.size(), 17u);
  EXPECT_EQ(table.front()[0], "DL1AAA");  // selection order
  EXPECT_EQ(table.front()[13], "");       // cleaned all the same
  EXPECT_EQ(table[2][13], "DL2XYZ");      // DL1CCC's Bureau,dl2xyz
  // The index is removed even though sorting failed.
  EXPECT_FALSE(QFile::exists(path("kovrin.ntx")));
  EXPECT_NE(tbres().indexOf(line(7, "17", "tbresrecs")), -1);
}

TEST_F(RunTest, OutputOnAnotherFileSystemGetsTheCopyBesideIt) {
  // The working folder in shared memory, the output in the temporary folder.
  QTemporaryDir shm(QStringLiteral("/dev/shm/kovrin-XXXXXX"));
  // Skips when /dev/shm is missing or shares its file system root with the temporary folder.
  if (!shm.isValid() ||
      QStorageInfo(shm.path()).rootPath() == QStorageInfo(m_dir.path()).rootPath())
    GTEST_SKIP() << "no second file system";
  prepare(1);
  app().APPDIR = shm.path();
  EXPECT_TRUE(PROCSQLITEMGR());
  EXPECT_TRUE(m_script->boxes().empty());
  EXPECT_EQ(readTable(app().DBFOFILE).front()[0], "DL1BBB");
  // The sorted copy is not made in the working folder; the listing below shows it left nothing
  // beside the output either.
  EXPECT_FALSE(QFile::exists(shm.filePath("tmp.dbf")));
  EXPECT_EQ(QDir(path("Ausgabe")).entryList(QDir::Files), (QStringList{"qsl.csv", "qsl.dbf"}));
}

TEST_F(RunTest, ProcmgrRunsTheSqliteRun) {
  prepare(2);
  // With this setup PROCMGR runs the SQLite run and writes all 17 records.
  EXPECT_TRUE(PROCMGR());
  EXPECT_EQ(readTable(app().DBFOFILE).size(), 17u);
}

// A number too wide for its output field shows the field's asterisks in the
// table and in the CSV line; one that just fits keeps every digit.
TEST_F(RunTest, NumbersTooWideForTheirFieldsAreMarkedInBothFiles) {
  std::vector<FixtureQso> qsos = ruleQsos(2);
  // The frequency has 14 characters against N(13,2)'s width of 13, so the field fills with 13
  // asterisks; the power gives 8 characters against a width of 6.
  qsos[2].freq = "12345678901.125";  // 14 characters in N(13,2)
  qsos[2].txpwr = "123456";          // 123456.0 in N(6,1)
  // Rounded to two decimals as 1234567890.13, which is exactly 13 characters and fits.
  qsos[3].freq = "1234567890.125";   // 1234567890.13: 13 characters
  // Rounded to one decimal as 9999.9, which is 6 characters and fits N(6,1).
  qsos[3].txpwr = "9999.94";
  prepare(2, qsos);
  ASSERT_TRUE(PROCSQLITEMGR());
  std::map<std::string, std::vector<std::string>> byCall;
  for (const auto& rec : readTable(app().DBFOFILE)) byCall[rec[0]] = rec;
  EXPECT_EQ(byCall["DL1CCC"][10], std::string(13, '*'));
  EXPECT_EQ(byCall["DL1CCC"][19], "******");
  EXPECT_EQ(byCall["DL1DDD"][10], "1234567890.13");
  EXPECT_EQ(byCall["DL1DDD"][19], "9999.9");
  std::map<QByteArray, QList<QByteArray>> csv;
  for (const QByteArray& l : test::readFile(app().CSVOFILE).split('\n'))
    if (!l.isEmpty()) csv[l.split(';')[0]] = l.chopped(1).split(';');
  EXPECT_EQ(csv["DL1CCC"][10], QByteArray(13, '*'));
  EXPECT_EQ(csv["DL1CCC"][19], "******");
  EXPECT_EQ(csv["DL1DDD"][10], "1234567890.13");
  EXPECT_EQ(csv["DL1DDD"][19], "9999.9");
}
