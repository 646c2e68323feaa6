// The run and the checks on real files where a file could be lost: inputs
// reached by other paths, the run's own files, backups, damaged, locked and
// cut inputs. Each case compares the folder's bytes before and after.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <map>
#include <vector>

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

#include "common/bytes.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "logbook/backup.h"
#include "logbook/inputcheck.h"
#include "logbook/run.h"
#include "logbook/samefile.h"
#include "logbook/sqlitedb.h"
#include "logbook/sqlitesource.h"
#include "recordingsink.h"
#include "support/qttest.h"

using namespace kovrin;

namespace {

// Every file below a folder with its bytes (links as the text they point to).
std::map<QString, QByteArray> folderBytes(const QString& dir) {
  std::map<QString, QByteArray> out;
  QDirIterator it(dir,
                  QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString p = it.next();
    const QFileInfo fi(p);
    const QString rel = QDir(dir).relativeFilePath(p);
    if (fi.isSymLink())
      out[rel] = "-> " + fi.symLinkTarget().toUtf8();
    else if (fi.isDir())
      out[rel] = "<dir>";
    else
      out[rel] = test::readFile(p);
  }
  return out;
}

using test::RecordingSink;

class SafetyTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LANGINIT(LangStart{}); }
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    lang().SetLang("EN");
    setDateFormat(DateFormat::MDY);
    setRunBusyTimeout(300);
    ASSERT_TRUE(QDir().mkpath(path("work")));
    ASSERT_TRUE(QDir().mkpath(path("data")));
    m_options.appDir = path("work");
    m_options.managerFile = path("data/mgr.dbf");
    setOutput(path("data/qsl.dbf"));
    m_options.selection = {2, false, "", "", " ", true, true};
    ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, test::ruleManagers()));
    m_logbook = path("data/Log.SQLite");
    ASSERT_TRUE(test::makeLogbook(m_logbook, 2, test::ruleQsos(2)));
  }
  void TearDown() override { setRunBusyTimeout(5000); }

  QString path(const QString& name) const { return m_dir.filePath(name); }
  void setOutput(const QString& out) {
    m_options.outFile = out;
    m_options.csvFile = csvPathFor(out);
  }
  bool run(RecordingSink& sink, const QString& logbook = {}) {
    SqliteSource source(logbook.isEmpty() ? m_logbook : logbook, 2);
    return runUpdate(source, m_options, sink).finished;
  }
  // The output of a finished run: all 17 QSOs, sorted.
  void expectSortedOutput(const QString& out) {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(out)));
    EXPECT_EQ(t.recCount(), 17u);
    t.goTo(1);
    EXPECT_EQ(std::string(trimRight(t.fieldGet(1))), "DL1BBB");
  }

  QTemporaryDir m_dir;
  RunOptions m_options;
  QString m_logbook;
};

}  // namespace

// "./", "..", a symbolic and a hard link name the file another input names:
// refused as equal text is, and nothing in the folder changes.
TEST_F(SafetyTest, AnInputReachedByAnotherPathIsTheSameFile) {
  const QString mgr = m_options.managerFile;
  ASSERT_TRUE(QFile::link(m_logbook, path("data/logbook-link.dbf")));
  ASSERT_TRUE(QFile::link(mgr, path("data/mgr-link.dbf")));
  ASSERT_EQ(::link(QFile::encodeName(mgr).constData(),
                   QFile::encodeName(path("data/mgr-hard.dbf")).constData()),
            0);
  QFile::copy(mgr, path("data/copy.dbf"));  // equal bytes are another file
  const auto before = folderBytes(m_dir.path());

  struct Case {
    const char* name;
    QString outPath;
    QStringList others;
    const char* failure;
  };
  const Case outputs[] = {
      {"equal text", mgr, {m_logbook, mgr}, "erridentchk"},
      {"dot", path("data/./mgr.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"dot dot", path("work/../data/mgr.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"symbolic link to the logbook",
       path("data/logbook-link.dbf"),
       {m_logbook, mgr},
       "erridentchk"},
      {"hard link", path("data/mgr-hard.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"not there yet, by dot",
       path("data/./new.dbf"),
       {m_logbook, path("data/new.dbf")},
       "erridentchk"},
      {"its CSV file is the logbook",
       path("data/Log.dbf"),
       {path("data/Log.csv"), mgr},
       "erridentchk"},
      {"a copy is another file", path("data/copy.dbf"), {m_logbook, mgr}, nullptr},
      {"a new file", path("data/new.dbf"), {m_logbook, mgr}, nullptr},
  };
  ASSERT_TRUE(QFile::copy(m_logbook, path("data/Log.csv")));
  const auto withCsv = folderBytes(m_dir.path());
  for (const Case& c : outputs) {
    SCOPED_TRACE(c.name);
    const InputCheck r = checkOutputInput(c.outPath, c.others);
    EXPECT_EQ(r.ok, c.failure == nullptr);
    EXPECT_STREQ(r.failureKey, c.failure);
  }
  EXPECT_EQ(folderBytes(m_dir.path()), withCsv);
  QFile::remove(path("data/Log.csv"));

  const Case managers[] = {
      {"symbolic link", path("data/mgr-link.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"dot dot", path("data/../data/mgr.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"hard link", path("data/mgr-hard.dbf"), {m_logbook, mgr}, "erridentchk"},
      {"its own path elsewhere", mgr, {m_logbook, path("data/qsl.dbf")}, nullptr},
  };
  for (const Case& c : managers) {
    SCOPED_TRACE(c.name);
    const InputCheck r = checkManagerInput(c.outPath, c.others);
    EXPECT_EQ(r.ok, c.failure == nullptr);
    EXPECT_STREQ(r.failureKey, c.failure);
  }
  const InputCheck logbook =
      checkLogbookInput(path("data/./Log.SQLite"), {path("data/logbook-link.dbf"), mgr});
  EXPECT_STREQ(logbook.failureKey, "erridentchk");
  EXPECT_EQ(folderBytes(m_dir.path()), before);
}

TEST(SameFile, RulesOfTheComparison) {
  QTemporaryDir dir;
  const QString a = dir.filePath("a.dbf");
  QFile f(a);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.close();
  EXPECT_FALSE(sameFile("", ""));
  EXPECT_FALSE(sameFile(a, ""));
  EXPECT_TRUE(sameFile("same text", "same text"));
  EXPECT_TRUE(sameFile(a, dir.filePath("./a.dbf")));
  EXPECT_FALSE(sameFile(a, dir.filePath("b.dbf")));  // one there, one not
  EXPECT_TRUE(sameFile(dir.filePath("x/../b.dbf"), dir.filePath("b.dbf")));
  EXPECT_FALSE(sameFile(dir.filePath("b.dbf"), dir.filePath("c.dbf")));
  EXPECT_TRUE(sameFileAsAny(a, {"", dir.filePath("a.dbf")}));
}

// "tmp.dbf" and the index file in the working folder may be an input: the
// run puts its own files elsewhere and loses none of the inputs.
TEST_F(SafetyTest, TheRunsOwnFilesNeverTakeTheInputsPlace) {
  SCOPED_TRACE("tmp.dbf as the output table");
  {
    setOutput(path("work/tmp.dbf"));
    RecordingSink sink;
    ASSERT_TRUE(run(sink));
    EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join("|").toStdString();
    expectSortedOutput(m_options.outFile);
    EXPECT_TRUE(QFile::exists(path("work/tmp.csv")));
    EXPECT_EQ(QDir(path("work")).entryList(QDir::Files), QStringList({"tmp.csv", "tmp.dbf"}));
  }
  struct Case {
    const char* name;
    const char* fileName;
    bool logbook;  // else the manager table
  };
  const Case cases[] = {
      {"tmp.dbf as the manager table", "tmp.dbf", false},
      {"the index file as the manager table", "kovrin.ntx", false},
      {"tmp.dbf as the logbook", "tmp.dbf", true},
      {"the index file as the logbook", "kovrin.ntx", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QDir(path("work")).removeRecursively();
    QDir(path("data")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("work")));
    ASSERT_TRUE(QDir().mkpath(path("data")));
    setOutput(path("data/qsl.dbf"));
    const QString input = path(QStringLiteral("work/") + c.fileName);
    QString logbook = m_logbook;
    if (c.logbook) {
      logbook = input;
      ASSERT_TRUE(test::makeLogbook(logbook, 2, test::ruleQsos(2)));
      ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, test::ruleManagers()));
    } else {
      m_options.managerFile = input;
      ASSERT_TRUE(test::makeManagerTable(input, test::ruleManagers()));
      ASSERT_TRUE(test::makeLogbook(m_logbook, 2, test::ruleQsos(2)));
    }
    const QByteArray inputBefore = test::readFile(input);
    const auto logBefore = test::dumpLog(logbook);
    RecordingSink sink;
    ASSERT_TRUE(run(sink, logbook));
    EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join("|").toStdString();
    expectSortedOutput(m_options.outFile);
    if (c.logbook) {
      // Only routes changed: still the logbook, not a table.
      const auto after = test::dumpLog(logbook);
      ASSERT_EQ(after.size(), logBefore.size());
      EXPECT_EQ(test::routesOf(logbook, "id-2").front(), std::optional<std::string>("DL2XYZ"));
    } else {
      EXPECT_EQ(test::readFile(input), inputBefore);
    }
    // Nothing of the run's is left, and the input is still there.
    QStringList left = QDir(path("work")).entryList(QDir::Files);
    EXPECT_EQ(left, QStringList{c.fileName});
    EXPECT_EQ(QDir(path("data")).entryList({"kovrin*"}, QDir::Files), QStringList{});
    m_options.managerFile = path("data/mgr.dbf");
  }
}

#ifndef Q_OS_WIN
// What someone put at the run's own "kovrin.ntx" or "tmp.dbf" in the working
// folder: a link to a file of theirs is never written through (without the
// sorted copy the run says so; the index is kept in memory), and a file of
// that name left behind, a hard link to theirs too, is replaced, never
// written over. The run's own files are gone at its end.
TEST_F(SafetyTest, TheRunNeverWritesThroughWhatIsPutAtItsOwnFileNames) {
  enum Kind { Link, HardLink, Left };
  struct Case {
    const char* what;
    const char* name;
    Kind kind;
    bool sorted;
  };
  const Case cases[] = {
      {"a link at the index file", "kovrin.ntx", Link, true},
      {"a link at the sorted copy", "tmp.dbf", Link, false},
      {"a hard link at the index file", "kovrin.ntx", HardLink, true},
      {"a hard link at the sorted copy", "tmp.dbf", HardLink, true},
      {"an index file left behind", "kovrin.ntx", Left, true},
      {"a sorted copy left behind", "tmp.dbf", Left, true},
  };
  const QString victim = path("data/victim.txt");
  const QByteArray text = "someone else's text\n";
  auto put = [](const QString& file, const QByteArray& bytes) {
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    QDir(path("work")).removeRecursively();
    ASSERT_TRUE(QDir().mkpath(path("work")));
    ASSERT_TRUE(test::makeLogbook(m_logbook, 2, test::ruleQsos(2)));
    QFile::remove(m_options.outFile);
    QFile::remove(m_options.csvFile);
    QFile::remove(victim);
    put(victim, text);
    const QString planted = path(QStringLiteral("work/") + c.name);
    const QByteArray v = QFile::encodeName(victim), at = QFile::encodeName(planted);
    switch (c.kind) {
      case Link:
        ASSERT_EQ(::symlink(v.constData(), at.constData()), 0);
        break;
      case HardLink:
        ASSERT_EQ(::link(v.constData(), at.constData()), 0);
        break;
      case Left:
        put(planted, "left by a run that was killed");
        break;
    }
    RecordingSink sink;
    ASSERT_TRUE(run(sink));
    EXPECT_EQ(test::readFile(victim), text);
    EXPECT_TRUE(QFileInfo(victim).isFile() && !QFileInfo(victim).isSymLink());
    if (c.sorted) {
      EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join("|").toStdString();
      expectSortedOutput(m_options.outFile);
    } else {
      EXPECT_EQ(sink.warnings, QStringList{T("errsortrepl")});
      dbf::Table t;
      ASSERT_TRUE(t.open(fsPath(m_options.outFile)));
      EXPECT_EQ(t.recCount(), 17u) << "written, only not sorted";
    }
    EXPECT_FALSE(QFileInfo(m_options.outFile).isSymLink());
    EXPECT_EQ(QDir(path("work")).entryList(QDir::Files | QDir::System | QDir::Hidden),
              QStringList{});
  }
}
#endif

// No backup of the logbook, no run: the logbook and the previous output stay
// byte for byte, and the box says so.
TEST_F(SafetyTest, ReadOnlyWorkingFolderStopsBeforeAnyWrite) {
  {
    RecordingSink first;
    ASSERT_TRUE(run(first));  // a previous output to keep
  }
  QDir(path("work")).removeRecursively();
  ASSERT_TRUE(QDir().mkpath(path("work")));
  const auto before = folderBytes(m_dir.path());
  RecordingSink sink;
  {
    test::ReadOnlyFolder ro(path("work"));
    ASSERT_TRUE(ro.ok());
    EXPECT_FALSE(run(sink));
  }
  EXPECT_EQ(sink.errors, QStringList{T("errbackup")});
  EXPECT_TRUE(sink.warnings.isEmpty());
  EXPECT_EQ(sink.finishedCalls, 0);
  EXPECT_EQ(folderBytes(m_dir.path()), before);
  for (const char* code : {"EN", "DE"}) {
    lang().SetLang(code);
    EXPECT_TRUE(
        T("errbackup")
            .contains(std::string(code) == "EN" ? "Nothing was changed" : "nichts ge\u00e4ndert"));
  }
}

// The copies are on disk before the logbook changes: a copy that cannot be
// flushed is no backup.
TEST(BackupSync, FilesAndFoldersAreFlushed) {
  QTemporaryDir dir;
  const QString f = dir.filePath("log.SQLite");
  QFile file(f);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("logbook bytes");
  file.close();
  ASSERT_TRUE(QDir().mkpath(dir.filePath("Backup")));
  const QString copy = backupFile(dir.filePath("Backup"), f, 7, ".SQLite");
  ASSERT_FALSE(copy.isEmpty());
  EXPECT_EQ(test::readFile(copy), "logbook bytes");
  EXPECT_TRUE(syncFile(copy));
  EXPECT_TRUE(syncFolder(dir.filePath("Backup")));
  EXPECT_FALSE(syncFile(dir.filePath("missing")));
  EXPECT_FALSE(syncFolder(dir.filePath("missing")));
  EXPECT_FALSE(syncFolder(f));  // a file is no folder
}

// A manager table that goes away between its check and the run costs
// nothing: the previous output table and CSV file stay as they were.
TEST_F(SafetyTest, ManagerTableGoneAtRunTimeKeepsThePreviousOutput) {
  {
    RecordingSink first;
    ASSERT_TRUE(run(first));
  }
  ASSERT_TRUE(QFile::remove(m_options.managerFile));
  const auto logBefore = test::readFile(m_logbook);
  const QByteArray table = test::readFile(m_options.outFile);
  const QByteArray csv = test::readFile(m_options.csvFile);
  RecordingSink sink;
  EXPECT_FALSE(run(sink));
  EXPECT_EQ(sink.errors, QStringList{T("errmgrchk")});
  EXPECT_EQ(test::readFile(m_options.outFile), table);
  EXPECT_EQ(test::readFile(m_options.csvFile), csv);
  EXPECT_EQ(test::readFile(m_logbook), logBefore);
  EXPECT_FALSE(QFile::exists(path("work/kovrin.ntx")));
}

// A manager table whose records cannot be read at run time (an I/O error
// on every read past its header, as a bad sector gives): the run stops with
// the manager table's error, and the previous output stays as it was.
int g_tableReads = 0;
int failReadsPastTheHeader(dbf::test_hooks::FileOp op, const char* file) {
  if (op != dbf::test_hooks::FileOp::Read || std::string(file) != "table") return 0;
  return ++g_tableReads >= 3 ? EIO : 0;
}

TEST_F(SafetyTest, ManagerTableThatCannotBeReadStopsTheRun) {
  {
    RecordingSink first;
    ASSERT_TRUE(run(first));
  }
  const auto logBefore = test::readFile(m_logbook);
  const QByteArray table = test::readFile(m_options.outFile);
  const QByteArray csv = test::readFile(m_options.csvFile);
  RecordingSink sink;
  g_tableReads = 0;
  dbf::test_hooks::setFileHook(failReadsPastTheHeader);
  const bool ran = run(sink);
  dbf::test_hooks::setFileHook(nullptr);
  EXPECT_GE(g_tableReads, 3);
  EXPECT_FALSE(ran);
  EXPECT_EQ(sink.errors, QStringList{T("errmgrchk")});
  EXPECT_EQ(test::readFile(m_options.outFile), table);
  EXPECT_EQ(test::readFile(m_options.csvFile), csv);
  EXPECT_EQ(test::readFile(m_logbook), logBefore);
}

// A table cut off after its header counted the records: the check refuses it
// with the reason, and a run never writes from it.
TEST_F(SafetyTest, CutManagerTableIsRefused) {
  const QString mgr = m_options.managerFile;
  const qint64 full = QFileInfo(mgr).size();
  dbf::Table t;
  ASSERT_TRUE(t.open(fsPath(mgr)));
  const int recLen = t.recordLength();
  t.close();
  struct Case {
    const char* name;
    qint64 size;
    bool ok;
  };
  const Case cases[] = {
      {"whole", full, true},
      {"without its end mark", full - 1, true},
      {"half a record off", full - 1 - recLen / 2, false},
      {"six records off", full - 1 - 6 * recLen, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::makeManagerTable(mgr, test::ruleManagers()));
    ASSERT_TRUE(QFile::resize(mgr, c.size));
    const InputCheck r = checkManagerInput(mgr, {m_logbook, m_options.outFile});
    EXPECT_EQ(r.ok, c.ok);
    if (c.ok) {
      EXPECT_EQ(r.failureKey, nullptr);
      continue;
    }
    EXPECT_STREQ(r.failureKey, "errmgrchk");
    EXPECT_STREQ(r.detailKey, "errmgrcut");
    // Cut after its check: the run refuses it and writes nothing.
    const QByteArray logBefore = test::readFile(m_logbook);
    RecordingSink sink;
    EXPECT_FALSE(run(sink));
    EXPECT_EQ(sink.errors, QStringList{T("errmgrchk")});
    EXPECT_EQ(test::readFile(m_logbook), logBefore);
    EXPECT_FALSE(QFile::exists(m_options.outFile));
  }
  EXPECT_EQ(T("errmgrcut"), "The file is shorter than its header says: it is cut off or damaged.");
}

// Another program holds the logbook's write lock for longer than the run's
// budget: the run waits that budget once, then every write-back fails at once
// and is counted, and the window was given its moments to paint.
TEST_F(SafetyTest, LockedLogbookWaitsOneBudgetForTheWholeRun) {
  const int budgetMs = 1000;
  setRunBusyTimeout(budgetMs);
  auto other = sqlite::Db::open(m_logbook, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  const QByteArray logBefore = test::readFile(m_logbook);
  // The run hands out its moments to paint only while it waits for the lock:
  // from the first to the last is the time it waited, apart from its own
  // work, however slow a busy machine makes that.
  struct WaitSpan : RecordingSink {
    QElapsedTimer clock;
    qint64 first = -1, last = -1;
    void waiting() override {
      RecordingSink::waiting();
      last = clock.elapsed();
      if (first < 0) first = last;
    }
  } sink;
  sink.clock.start();
  ASSERT_TRUE(run(sink));
  EXPECT_GE(sink.clock.elapsed(), budgetMs);
  // Nine write-backs that waited one budget each would wait nine.
  EXPECT_LT(sink.last - sink.first, 2 * budgetMs);
  EXPECT_EQ(sink.warnings, QStringList{"9" + T("errsqlupd") + "\r\n\r\nSQLite-Error: 5"});
  EXPECT_GT(sink.waits, 10);
  other->exec("ROLLBACK");
  other.reset();
  EXPECT_EQ(test::readFile(m_logbook), logBefore);
}

// A damaged index page meets the first write-back: nothing more is written
// to that logbook, every write-back counts as failed, and the warning shows
// SQLite's code.
TEST_F(SafetyTest, CorruptLogbookGetsNoFurtherWrites) {
  // Enough rows after id-1 in the qsoid index that the QSOs written back
  // later sit on other pages of it than the first one does.
  int pageSize = 0, root = 0;
  {
    auto db = sqlite::Db::open(m_logbook, sqlite::Db::Mode::ReadWrite);
    ASSERT_TRUE(db);
    ASSERT_TRUE(db->exec("BEGIN"));
    sqlite::Stmt ins(*db,
                     "INSERT INTO Log (qsoid, callsign, qsodate) VALUES (?, 'ZZ0PAD', "
                     "'2023-02-01 10:00:00')");
    for (int i = 0; i < 3000; ++i) {
      ASSERT_TRUE(ins.bind(
          1, "id-1" + std::string(4 - std::to_string(i).size(), '0') + std::to_string(i) + "-pad"));
      ASSERT_EQ(ins.step(), SQLITE_DONE);
      ins.reset();
    }
    ASSERT_TRUE(db->exec("CREATE INDEX byid ON Log (qsoid)"));
    ASSERT_TRUE(db->exec("COMMIT"));
    sqlite::Stmt ps(*db, "PRAGMA page_size");
    ASSERT_EQ(ps.step(), SQLITE_ROW);
    pageSize = std::stoi(ps.text(0));
    sqlite::Stmt rp(*db, "SELECT rootpage FROM sqlite_master WHERE name='byid'");
    ASSERT_EQ(rp.step(), SQLITE_ROW);
    root = std::stoi(rp.text(0));
  }
  // Down the leftmost children to the leaf that holds id-1, and damage it.
  QFile f(m_logbook);
  ASSERT_TRUE(f.open(QIODevice::ReadWrite));
  int page = root;
  for (;;) {
    f.seek(qint64(page - 1) * pageSize);
    const QByteArray p = f.read(pageSize);
    ASSERT_EQ(p.size(), pageSize);
    const auto b = [&p](int i) { return int(static_cast<unsigned char>(p[i])); };
    if (b(0) == 0x0A) break;  // a leaf of an index
    ASSERT_EQ(b(0), 0x02) << "interior index page expected";
    const int cell = (b(12) << 8) | b(13);
    page = (b(cell) << 24) | (b(cell + 1) << 16) | (b(cell + 2) << 8) | b(cell + 3);
  }
  ASSERT_NE(page, root);
  f.seek(qint64(page - 1) * pageSize);
  f.write(QByteArray(1, '\x00'));  // no page type at all
  f.close();

  const QByteArray logBefore = test::readFile(m_logbook);
  RecordingSink sink;
  ASSERT_TRUE(run(sink));
  EXPECT_EQ(sink.warnings, QStringList{"9" + T("errsqlupd") + "\r\n\r\nSQLite-Error: 11"});
  EXPECT_EQ(test::readFile(m_logbook), logBefore);
  EXPECT_NE(sink.results.indexOf(m_logbook + " (v2): 0" + T("tbresupdmgr")), -1);
}

// A blank MANAGER leaves a route as it is, run after run; nothing is written
// back for it.
TEST_F(SafetyTest, BlankManagerNeverGrowsARoute) {
  test::FixtureQso q;
  q.call = "ZL9XO";
  q.qslvia = "BUREAU,ZL9XOA";
  q.qsoid = "id-1";
  test::FixtureQso empty = q;
  empty.call = "ZL9XE";
  empty.qslvia = "";
  empty.qsoid = "id-2";
  ASSERT_TRUE(test::makeLogbook(m_logbook, 2, {q, empty}));
  ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, {{"ZL9XO", "   "}, {"ZL9XE", ""}}));
  const auto before = test::dumpLog(m_logbook);
  for (int runNo = 1; runNo <= 2; ++runNo) {
    SCOPED_TRACE(runNo);
    RecordingSink sink;
    ASSERT_TRUE(run(sink));
    EXPECT_TRUE(sink.warnings.isEmpty());
    EXPECT_EQ(test::routesOf(m_logbook, "id-1").front(),
              std::optional<std::string>("BUREAU,ZL9XOA"));
    // The empty route takes the blank manager as the rules say: written
    // back empty, counted as filled.
    EXPECT_EQ(test::routesOf(m_logbook, "id-2").front(), std::optional<std::string>(""));
    EXPECT_NE(sink.results.indexOf(m_options.outFile + ": 1" + T("tbresupdmgr")), -1);
    const QByteArray csv = test::readFile(m_options.csvFile);
    EXPECT_NE(csv.indexOf(";BUREAU,ZL9XOA;"), -1) << csv.toStdString();
    EXPECT_EQ(csv.indexOf("ZL9XOA,"), -1);
  }
  EXPECT_EQ(test::dumpLog(m_logbook), before);
}

// A WAL logbook with a committed row still in its -wal file: the backup,
// opened on its own, has the row, and keeps the logbook's time.
TEST_F(SafetyTest, WalLogbookBackupHoldsEveryCommittedTransaction) {
  sqlite3* writer = nullptr;
  ASSERT_EQ(sqlite3_open(m_logbook.toUtf8().constData(), &writer), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;", nullptr,
                         nullptr, nullptr),
            SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(writer,
                         "UPDATE Log SET qslvia='WAL-ONLY' WHERE qsoid='id-6'; "
                         "INSERT INTO Log (qsoid, callsign, qsodate) VALUES "
                         "('id-wal', 'DL9WAL', '2023-03-01 10:00:00');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_GT(QFileInfo(m_logbook + "-wal").size(), 0);  // not checkpointed

  const QString backupDir = path("work/Backup");
  ASSERT_TRUE(QDir().mkpath(backupDir));
  SqliteSource source(m_logbook, 2);
  ASSERT_TRUE(source.backup(backupDir));
  const QStringList copies = QDir(backupDir).entryList({"Log_*.SQLite"}, QDir::Files);
  ASSERT_EQ(copies.size(), 1);
  // Alone in a folder of its own, with no -wal file beside it.
  const QString alone = path("alone.SQLite");
  ASSERT_TRUE(QFile::copy(QDir(backupDir).filePath(copies[0]), alone));
  EXPECT_EQ(test::routesOf(alone, "id-6").front(), std::optional<std::string>("WAL-ONLY"));
  EXPECT_EQ(test::routesOf(alone, "id-wal").size(), 1u);
  EXPECT_EQ(QFileInfo(QDir(backupDir).filePath(copies[0])).lastModified(),
            QFileInfo(m_logbook).lastModified());
  sqlite3_close(writer);

  // A logbook in the usual journal mode is still copied byte for byte.
  ASSERT_TRUE(test::makeLogbook(path("data/Plain.SQLite"), 2, test::ruleQsos(2)));
  SqliteSource plain(path("data/Plain.SQLite"), 2);
  ASSERT_TRUE(plain.backup(backupDir));
  const QStringList plainCopies = QDir(backupDir).entryList({"Plain_*.SQLite"}, QDir::Files);
  ASSERT_EQ(plainCopies.size(), 1);
  EXPECT_EQ(test::readFile(QDir(backupDir).filePath(plainCopies[0])),
            test::readFile(path("data/Plain.SQLite")));
}

// The CSV file on a disk that takes no more bytes: the run goes through and
// then says the CSV file is not whole.
TEST_F(SafetyTest, CsvWriteThatFailsIsReported) {
  ASSERT_TRUE(QFile::exists("/dev/full"));
  ASSERT_TRUE(QFile::link("/dev/full", m_options.csvFile));
  RecordingSink sink;
  ASSERT_TRUE(run(sink));
  EXPECT_EQ(sink.warnings, QStringList{T("erroutcsv")});
  EXPECT_EQ(sink.finishedCalls, 1);
  expectSortedOutput(m_options.outFile);
  // The same run to a working disk warns of nothing.
  QFile::remove(m_options.csvFile);
  RecordingSink again;
  ASSERT_TRUE(run(again));
  EXPECT_TRUE(again.warnings.isEmpty());
}

// Every backup copy and the Backup folder itself reach the disk before the
// logbook's first change is committed, in either journal mode; the run's
// own commits are reported one by one.
TEST_F(SafetyTest, BackupsAreOnTheDiskBeforeTheFirstWriteBack) {
  struct Case {
    const char* name;
    bool wal;
  };
  const Case cases[] = {{"rollback journal", false}, {"write-ahead log", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(QDir(path("work/Backup")).removeRecursively() ||
                !QDir(path("work/Backup")).exists());
    ASSERT_TRUE(test::makeLogbook(m_logbook, 2, test::ruleQsos(2)));
    if (c.wal) {
      auto db = sqlite::Db::open(m_logbook, sqlite::Db::Mode::ReadWrite);
      ASSERT_TRUE(db && db->exec("PRAGMA journal_mode=WAL"));
    }
    // A previous output table and CSV file, so that both have backups too.
    {
      RecordingSink first;
      setDiskRecorder({});
      ASSERT_TRUE(run(first));
      ASSERT_TRUE(QDir(path("work/Backup")).removeRecursively());
    }
    ASSERT_TRUE(test::makeLogbook(m_logbook, 2, test::ruleQsos(2)));
    if (c.wal) {
      auto db = sqlite::Db::open(m_logbook, sqlite::Db::Mode::ReadWrite);
      ASSERT_TRUE(db && db->exec("PRAGMA journal_mode=WAL"));
    }

    std::vector<std::pair<DiskEvent, QString>> events;
    setDiskRecorder([&events](DiskEvent e, const QString& p) { events.emplace_back(e, p); });
    RecordingSink sink;
    const bool ok = run(sink);
    setDiskRecorder({});
    ASSERT_TRUE(ok);
    EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join("|").toStdString();

    const QString backupDir = path("work/Backup");
    const QStringList copies = QDir(backupDir).entryList(QDir::Files, QDir::Name);
    ASSERT_EQ(copies.size(), 3) << copies.join(",").toStdString();  // logbook, table, CSV file

    auto firstOf = [&events](DiskEvent e, const QString& p) {
      for (size_t i = 0; i < events.size(); ++i)
        if (events[i].first == e && QFileInfo(events[i].second) == QFileInfo(p)) return int(i);
      return -1;
    };
    auto lastOf = [&events](DiskEvent e, const QString& p) {
      int at = -1;
      for (size_t i = 0; i < events.size(); ++i)
        if (events[i].first == e && QFileInfo(events[i].second) == QFileInfo(p)) at = int(i);
      return at;
    };
    const int firstCommit = firstOf(DiskEvent::Committed, m_logbook);
    ASSERT_GE(firstCommit, 0) << "no write-back reported";
    int lastCopyFlush = -1;
    for (const QString& name : copies) {
      const int at = firstOf(DiskEvent::FileFlushed, QDir(backupDir).filePath(name));
      EXPECT_GE(at, 0) << name.toStdString() << " never flushed";
      EXPECT_LT(at, firstCommit) << name.toStdString() << " flushed after a write-back";
      lastCopyFlush = std::max(lastCopyFlush, at);
    }
    // The folder's entries after the last copy, still before the first change.
    const int folder = lastOf(DiskEvent::FolderFlushed, backupDir);
    EXPECT_GT(folder, lastCopyFlush);
    EXPECT_LT(folder, firstCommit);

    // One commit per QSO written back: nine, of which the two that share
    // their identifier change two rows each (11 rows, as the results say).
    const auto commits = std::count_if(events.begin(), events.end(), [](const auto& e) {
      return e.first == DiskEvent::Committed;
    });
    EXPECT_EQ(commits, 9);
    EXPECT_NE(sink.results.indexOf(m_logbook + " (v2): 11" + T("tbresupdmgr")), -1);
    EXPECT_NE(sink.results.indexOf(m_logbook + " (v2): 1" + T("tbresusemgr")), -1);
  }
}
