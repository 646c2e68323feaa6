// The update run through the source interface with a sink of the test's own:
// this binary links no Qt Widgets, so no window can take part.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDate>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <map>
#include <thread>

#include "common/fspath.h"
#include "dbf/dbf.h"
#include "fixtures.h"
#include "i18n/lang.h"
#include "logbook/run.h"
#include "logbook/sqlitedb.h"
#include "logbook/sqlitesource.h"
#include "recordingsink.h"
#include "support/qttest.h"

using namespace kovrin;

namespace {

using test::RecordingSink;

// A logbook held in memory: proves the run needs nothing of SQLite, and
// records what the run asks of its source.
class MemorySource : public LogbookSource {
 public:
  MemorySource(int version, std::vector<std::vector<std::string>> rows)
      : m_version(version), m_rows(std::move(rows)) {}

  InputCheck check() override {
    InputCheck c;
    c.ok = true;
    c.version = m_version;
    return c;
  }
  bool backup(const QString& dir) override {
    backups << dir;
    return backupOk;
  }
  SourceRead readSelection(const SelectionInputs& in, QsoList& rows, HeldTexts& held) override {
    asked = in;
    SourceRead r;
    if (!readError.empty()) {
      r.status = SourceRead::Status::Unreadable;
      r.error = readError;
      return r;
    }
    for (const auto& row : m_rows) {
      for (const std::string& v : row) rows.add(v);
      held.keys.push_back(QsoKey::text(row.back()));
    }
    r.status = m_rows.empty() ? SourceRead::Status::NoRows : SourceRead::Status::Ok;
    return r;
  }
  void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                 WriteBackCounters& c) override {
    const std::string& qsoId = key.bytes;
    const bool ok = qsoId != failId;
    written.emplace_back(qsoId, std::string(value));
    countWriteBack(c, kind, ok, ok ? 1 : 0, ok ? "" : "lost connection");
  }
  void close(RunEnd end) override { closes.push_back(end); }
  QString resultLabel() const override { return QStringLiteral("Memory-DB (v2): "); }
  QString errorPrefix() const override { return QStringLiteral("Memory-Error: "); }

  QStringList backups;
  bool backupOk = true;
  SelectionInputs asked;
  std::string readError;
  std::string failId;
  std::vector<std::pair<std::string, std::string>> written;
  std::vector<RunEnd> closes;

 private:
  int m_version;
  std::vector<std::vector<std::string>> m_rows;
};

class SourceRun : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { LANGINIT(LangStart{}); }
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    lang().SetLang("EN");
    setDateFormat(DateFormat::MDY);
    setRunBusyTimeout(200);
    m_options.appDir = m_dir.path();
    m_options.managerFile = path("mgr.dbf");
    QDir().mkpath(path("Ausgabe"));
    m_options.outFile = path("Ausgabe/qsl.dbf");
    m_options.csvFile = csvPathFor(m_options.outFile);
    m_options.selection = {2, false, "", "", " ", true, true};
    ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, test::ruleManagers()));
    ASSERT_TRUE(test::flagDeletedManagerEntry(m_options.managerFile));
  }
  void TearDown() override { setRunBusyTimeout(5000); }

  QString path(const QString& name) const { return m_dir.filePath(name); }

  // The logbook of the reviewed run, as an SQLite file.
  QString makeLogbook(int version) {
    const QString file = path("Log Buch.SQLite");
    EXPECT_TRUE(test::makeLogbook(file, version, test::ruleQsos(version)));
    m_options.selection.version = version;
    return file;
  }

  // The same QSOs as rows the selection reads (version 2 columns, code
  // page 437), for a source that is no file at all.
  std::vector<std::vector<std::string>> memoryRows() {
    const QString file = makeLogbook(2);
    auto out = selectionOf(file);
    QFile::remove(file);
    return out;
  }

  std::vector<std::vector<std::string>> selectionOf(const QString& file) {
    auto db = sqlite::Db::open(file, sqlite::Db::Mode::ReadOnly);
    QsoList rows(qsocol::count(2));
    EXPECT_EQ(readSelection(*db, buildSelection(m_options.selection), rows).status,
              SqliteReadResult::Ok);
    std::vector<std::vector<std::string>> out;
    for (size_t r = 0; r < rows.size(); ++r) {
      const LogbookQso q = rows[r];
      std::vector<std::string> row;
      for (int c = 0; c < qsocol::count(2); ++c) row.emplace_back(q[c]);
      out.push_back(row);
    }
    return out;
  }

  void expectReviewedFiles(int version) {
    QByteArray table = test::readFile(m_options.outFile);
    ASSERT_GT(table.size(), 4);
    table.replace(1, 3, QByteArray(3, '\0'));  // the header's date
    const QString data = QStringLiteral(KOVRIN_RUN_DATA "/run_v%1").arg(version);
    EXPECT_EQ(table, test::readFile(data + ".dbf"));
    EXPECT_EQ(test::readFile(m_options.csvFile), test::readFile(data + ".csv"));
  }

  QTemporaryDir m_dir{QDir::tempPath() + QStringLiteral("/Kovrin Quelle \u00e4-XXXXXX")};
  RunOptions m_options;
};

class SqliteSourceRun : public SourceRun, public ::testing::WithParamInterface<int> {};

}  // namespace

TEST_P(SqliteSourceRun, WholeRunReportsToTheSinkAndWritesTheReviewedFiles) {
  const int v = GetParam();
  const QString logbook = makeLogbook(v);
  SqliteSource source(logbook, v);
  RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);

  EXPECT_TRUE(sink.errors.isEmpty());
  EXPECT_TRUE(sink.warnings.isEmpty());
  EXPECT_EQ(sink.finishedCalls, 1);
  expectReviewedFiles(v);
  EXPECT_EQ(test::routesOf(logbook, test::qsoId(v, 2)).front(),
            std::optional<std::string>("DL2XYZ"));

  // The meter: shown, the stage marks, one step per changed value, hidden.
  ASSERT_GE(sink.marks.size(), 5u);
  EXPECT_EQ(sink.marks.front().kind, 's');
  EXPECT_EQ(sink.marks.back().kind, 'e');
  std::vector<double> stages;
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(sink.marks[i].kind, 'p');
    EXPECT_EQ(sink.marks[i].t, 100);
    stages.push_back(sink.marks[i].n);
  }
  EXPECT_EQ(stages, (std::vector<double>{40, 80, 100}));
  const size_t steps = sink.marks.size() - 5;
  EXPECT_EQ(steps, 17u);  // 17 QSOs of 18: every one moves the meter
  EXPECT_EQ(sink.marks[4].n, 2);
  EXPECT_EQ(sink.marks[4].t, 18);

  // The result lines, labelled by the source.
  const QString label = logbook + (v == 1 ? " (v1): " : " (v2): ");
  const QString out = m_options.outFile + ": ";
  const QString expected =
      T("tbresval") + "\r\n" + label + "17" + T("tbresexp") + "\r\n" + m_options.managerFile +
      ": 12" + T("tbreslupd") + formatDate(QDate::currentDate()) + ".\r\n" + label + "11" +
      T("tbresupdmgr") + "\r\n" + label + "1" + T("tbresusemgr") + "\r\n" + out + "8" +
      T("tbresupdmgr") + "\r\n" + out + "17" + T("tbresrecs") + "\r\n" + T("tbrestime");
  EXPECT_EQ(sink.results.left(expected.size()), expected);
  EXPECT_TRUE(
      QRegularExpression("^\\d+\\.\\d\\ds$").match(sink.results.mid(expected.size())).hasMatch());
  EXPECT_FALSE(QFile::exists(path("kovrin.ntx")));
}

INSTANTIATE_TEST_SUITE_P(Versions, SqliteSourceRun, ::testing::Values(1, 2));

TEST_F(SourceRun, AnySourceGivesTheSameOutputAndGetsTheWriteBacks) {
  MemorySource source(2, memoryRows());
  RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);

  expectReviewedFiles(2);
  EXPECT_EQ(source.backups, QStringList{QDir(m_dir.path()).filePath("Backup")});
  EXPECT_EQ(source.asked.version, 2);
  EXPECT_EQ(source.asked.opCall, " ");
  ASSERT_EQ(source.closes, std::vector<RunEnd>{RunEnd::Finished});
  // One write-back per changed route, in selection order, trimmed and upper.
  const std::map<std::string, std::string> written(source.written.begin(), source.written.end());
  EXPECT_EQ(source.written.size(), 9u);  // DL1KKK's two rows share id-11: two calls
  EXPECT_EQ(written.at("id-1"), "");
  EXPECT_EQ(written.at("id-2"), "DL2XYZ");
  EXPECT_EQ(written.at("id-3"), "BUREAU,DL2XYZ");
  EXPECT_EQ(written.at("id-9"), "BUREAU OR DIRECT,DL2XYZ/QRP");
  EXPECT_EQ(written.count("id-4"), 0u);  // already names its manager
  EXPECT_NE(sink.results.indexOf("Memory-DB (v2): 17" + T("tbresexp")), -1);
  EXPECT_NE(sink.results.indexOf("Memory-DB (v2): 1" + T("tbresusemgr")), -1);
  // Each of its write-backs changed one row.
  EXPECT_NE(sink.results.indexOf("Memory-DB (v2): 9" + T("tbresupdmgr")), -1);
}

TEST_F(SourceRun, FailedWriteBacksWarnWithTheSourcesOwnErrorText) {
  MemorySource source(2, memoryRows());
  source.failId = "id-3";
  RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);
  EXPECT_EQ(sink.warnings,
            QStringList{"1" + T("errsqlupd") + "\r\n\r\nMemory-Error: lost connection"});
  EXPECT_NE(sink.results.indexOf("Memory-DB (v2): 8" + T("tbresupdmgr")), -1);
  EXPECT_EQ(sink.finishedCalls, 1);
}

TEST_F(SourceRun, SelectionFailuresEndTheRunBeforeAnyOutput) {
  struct Case {
    const char* name;
    std::string readError;
    bool rows;
    QString error;
  };
  const Case cases[] = {
      {"unreadable", "server has gone away", true,
       T("errsqlchk") + "\r\n\r\nMemory-Error: server has gone away"},
      {"nothing selected", "", false, T("errsqlrec")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemorySource source(2, c.rows ? memoryRows() : std::vector<std::vector<std::string>>{});
    source.readError = c.readError;
    RecordingSink sink;
    sink.results = QStringLiteral("    ");  // the run clears what an earlier one left
    EXPECT_FALSE(runUpdate(source, m_options, sink).finished);
    EXPECT_EQ(sink.errors, QStringList{c.error});
    EXPECT_EQ(sink.results, "");
    EXPECT_EQ(sink.finishedCalls, 0);
    EXPECT_EQ(source.closes, std::vector<RunEnd>{RunEnd::NoSelection});
    ASSERT_FALSE(sink.marks.empty());
    EXPECT_EQ(sink.marks.back().kind, 'e');
    EXPECT_FALSE(QFile::exists(m_options.outFile));
  }
}

TEST_F(SourceRun, UnreadableManagerTableStopsAndLetsTheLogbookGo) {
  MemorySource source(2, memoryRows());
  ASSERT_TRUE(QFile::remove(m_options.managerFile));
  RecordingSink sink;
  EXPECT_FALSE(runUpdate(source, m_options, sink).finished);
  EXPECT_EQ(sink.errors, QStringList{T("errmgrchk")});
  EXPECT_EQ(source.closes, std::vector<RunEnd>{RunEnd::Stopped});
  EXPECT_TRUE(source.written.empty());
  EXPECT_EQ(sink.marks.back().kind, 'e');
  EXPECT_FALSE(QFile::exists(path("kovrin.ntx")));
}

TEST_F(SourceRun, VanishedSqliteLogbookSaysWhatSqliteSays) {
  SqliteSource source(path("gone.SQLite"), 2);
  RecordingSink sink;
  EXPECT_FALSE(runUpdate(source, m_options, sink).finished);
  ASSERT_EQ(sink.errors.size(), 1);
  EXPECT_TRUE(sink.errors[0].startsWith(T("errsqlchk") + "\r\n\r\nSQLite-Error: "))
      << sink.errors[0].toStdString();
  EXPECT_FALSE(QFile::exists(path("gone.SQLite")));  // never created
}

TEST_F(SourceRun, SortFailureWarnsWithItsTextInBothLanguages) {
  for (const char* code : {"EN", "DE"}) {
    SCOPED_TRACE(code);
    lang().SetLang(code);
    const QString logbook = makeLogbook(2);
    ASSERT_TRUE(QDir().mkpath(path("tmp.dbf")));  // the sorted copy cannot be created
    SqliteSource source(logbook, 2);
    RecordingSink sink;
    EXPECT_TRUE(runUpdate(source, m_options, sink).finished);
    ASSERT_EQ(sink.warnings, QStringList{T("errsortrepl")});
    EXPECT_TRUE(sink.warnings[0].startsWith(std::string(code) == "DE"
                                                ? "Die Ausgabe-Datenbank konnte nicht"
                                                : "The Output-Database could not be replaced"));
    QDir(path("tmp.dbf")).removeRecursively();
  }
}

// The run opens tables of its own: whatever the numbered work areas hold,
// before a finished run or one that stops early, stays open and current.
TEST_F(SourceRun, TheRunLeavesTheWorkAreasAlone) {
  const std::filesystem::path held = fsPath(path("held.dbf"));
  ASSERT_TRUE(dbf::create(held, {{"NAME", 'C', 10, 0}}));
  ASSERT_TRUE(dbf::create(fsPath(path("other.dbf")), {{"NAME", 'C', 10, 0}}));
  dbf::select(1);
  ASSERT_TRUE(dbf::use(held, "HELD", dbf::Share::Shared));
  dbf::select(2);
  ASSERT_TRUE(dbf::use(fsPath(path("other.dbf")), "OTHER", dbf::Share::Shared));
  for (bool stops : {false, true}) {
    SCOPED_TRACE(stops);
    MemorySource source(2, memoryRows());
    RunOptions o = m_options;
    if (stops) o.managerFile = path("missing.dbf");
    RecordingSink sink;
    EXPECT_EQ(runUpdate(source, o, sink).finished, !stops);
    EXPECT_EQ(dbf::selected(), 2);
    EXPECT_EQ(dbf::area(1).alias(), "HELD");
    EXPECT_EQ(dbf::area(2).alias(), "OTHER");
    EXPECT_TRUE(dbf::area(1).isOpen() && dbf::area(2).isOpen());
    EXPECT_EQ(dbf::byAlias("mgr"), nullptr);
    EXPECT_EQ(dbf::byAlias("qsl"), nullptr);
  }
  dbf::closeAll();
  dbf::select(1);
}

// A source whose backup fails is never read nor written, and the previous
// output stays.
TEST_F(SourceRun, NoBackupOfTheLogbookMeansNoRun) {
  MemorySource source(2, memoryRows());
  {
    RecordingSink first;
    ASSERT_TRUE(runUpdate(source, m_options, first).finished);
  }
  const QByteArray table = test::readFile(m_options.outFile);
  const QByteArray csv = test::readFile(m_options.csvFile);
  MemorySource failing(2, memoryRows());
  failing.backupOk = false;
  RecordingSink sink;
  EXPECT_FALSE(runUpdate(failing, m_options, sink).finished);
  EXPECT_EQ(sink.errors, QStringList{T("errbackup")});
  EXPECT_TRUE(failing.written.empty());
  EXPECT_TRUE(failing.closes.empty());
  EXPECT_TRUE(sink.marks.empty());  // not even the meter
  EXPECT_EQ(test::readFile(m_options.outFile), table);
  EXPECT_EQ(test::readFile(m_options.csvFile), csv);
  // Stopped before the copies of the previous output too.
  EXPECT_EQ(QDir(path("Backup")).entryList({"qsl_*"}, QDir::Files).size(), 0);
}

// However far the output work runs ahead of the commits, the logbook and
// the sink hear from the caller's thread only, in the selection's order:
// each QSO's meter mark, then its write-back.
TEST_F(SourceRun, WriteBacksAndMarksKeepTheSelectionsOrderOnTheCallersThread) {
  // Far more write-backs than the run keeps waiting at a time.
  const test::BulkData d = test::bulkData(2, 6000, 1500, 0.4);
  const QString file = path("bulk.SQLite");
  ASSERT_TRUE(test::makeLogbook(file, 2, d.qsos));
  ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, d.managers));
  const auto rows = selectionOf(file);
  std::map<std::string, size_t> rowOf;
  for (size_t r = 0; r < rows.size(); ++r) rowOf[rows[r][size_t(qsocol::qsoId(2))]] = r;

  struct Event {
    char kind;  // 'p' a mark of the loop's meter, 'w' a write-back
    size_t row;
    std::thread::id thread;
  };
  std::vector<Event> events;
  struct OrderSource : MemorySource {
    using MemorySource::MemorySource;
    void writeBack(std::string_view value, const QsoKey& key, RouteChange kind,
                   WriteBackCounters& c) override {
      events->push_back({'w', rowOf->at(key.bytes), std::this_thread::get_id()});
      MemorySource::writeBack(value, key, kind, c);
    }
    std::vector<Event>* events = nullptr;
    const std::map<std::string, size_t>* rowOf = nullptr;
  } source(2, rows);
  source.events = &events;
  source.rowOf = &rowOf;
  struct OrderSink : RecordingSink {
    void progress(double n, double t) override {
      // The stage marks go over 100; the loop's over the QSOs and one.
      if (t != 100) events->push_back({'p', size_t(n) - 2, std::this_thread::get_id()});
      RecordingSink::progress(n, t);
    }
    std::vector<Event>* events = nullptr;
  } sink;
  sink.events = &events;

  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);
  EXPECT_TRUE(sink.errors.isEmpty());
  EXPECT_EQ(sink.finishedCalls, 1);
  EXPECT_EQ(sink.marks.back().kind, 'e');
  EXPECT_GT(source.written.size(), 2000u);
  EXPECT_NE(sink.results.indexOf("Memory-DB (v2): " + QString::number(source.written.size()) +
                                 T("tbresupdmgr")),
            -1);

  size_t marks = 0;
  for (size_t i = 0; i < events.size(); ++i) {
    SCOPED_TRACE(i);
    const Event& e = events[i];
    ASSERT_EQ(e.thread, std::this_thread::get_id());
    marks += e.kind == 'p';
    if (i == 0) continue;
    const Event& before = events[i - 1];
    ASSERT_GE(e.row, before.row);
    // One write-back per QSO, after that QSO's mark.
    if (e.row == before.row) {
      ASSERT_TRUE(before.kind == 'p' && e.kind == 'w');
    }
  }
  EXPECT_GE(marks, 100u);
  // Every QSO reached the output table.
  EXPECT_NE(sink.results.indexOf(m_options.outFile + ": " + QString::number(rows.size()) +
                                 T("tbresrecs")),
            -1);
}

namespace {

std::vector<std::optional<std::string>> routesWhere(const QString& file, const char* where) {
  auto db = sqlite::Db::open(file, sqlite::Db::Mode::ReadOnly);
  std::vector<std::optional<std::string>> out;
  sqlite::Stmt st(*db, std::string("SELECT qslvia FROM Log WHERE ") + where);
  while (st.step() == SQLITE_ROW)
    out.push_back(st.isNull(0) ? std::nullopt : std::optional<std::string>(st.text(0)));
  return out;
}

}  // namespace

// A write-back reaches only the QSO it belongs to: the identifier is bound as
// the logbook holds it, and a QSO without one gets no write-back at all (an
// empty key would reach every QSO whose identifier is the empty text).
TEST_F(SourceRun, SqliteWriteBackReachesOnlyItsOwnQso) {
  const QString file = path("keys.SQLite");
  std::vector<test::FixtureQso> qsos(5);
  qsos[0] = {.call = "DL1NUL", .qsoid = "to be NULL"};
  qsos[1] = {.call = "DL1EMP", .qslvia = std::string("KEEP EMPTY"), .qsoid = ""};
  qsos[2] = {.call = "DL1PAD", .qsoid = " 7"};
  qsos[3] = {.call = "DL1SVN", .qslvia = std::string("KEEP 7"), .qsoid = "7"};
  qsos[4] = {.call = "DL1TXT", .qsoid = "8"};
  ASSERT_TRUE(test::makeLogbook(file, 2, qsos));
  {
    auto db = sqlite::Db::open(file, sqlite::Db::Mode::ReadWrite);
    ASSERT_TRUE(db->exec("UPDATE Log SET qsoid=NULL WHERE qsoid='to be NULL'"));
  }
  ASSERT_TRUE(test::makeManagerTable(
      m_options.managerFile, {{"DL1NUL", "DL9MGR"}, {"DL1PAD", "DL8MGR"}, {"DL1TXT", "DL7MGR"}}));
  m_options.selection.version = 2;
  SqliteSource source(file, 2);
  RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);

  EXPECT_EQ(routesWhere(file, "qsoid IS NULL"),
            (std::vector<std::optional<std::string>>{std::nullopt}));
  EXPECT_EQ(test::routesOf(file, ""), (std::vector<std::optional<std::string>>{"KEEP EMPTY"}));
  EXPECT_EQ(test::routesOf(file, " 7"), (std::vector<std::optional<std::string>>{"DL8MGR"}));
  EXPECT_EQ(test::routesOf(file, "7"), (std::vector<std::optional<std::string>>{"KEEP 7"}));
  EXPECT_EQ(test::routesOf(file, "8"), (std::vector<std::optional<std::string>>{"DL7MGR"}));
  // Counted as failed, with the reason in the run's warning.
  EXPECT_EQ(sink.warnings, QStringList{"1" + T("errsqlupd") +
                                       "\r\n\r\nSQLite-Error: " + T("errsqlnoid").arg("DL1NUL")});
  EXPECT_NE(sink.results.indexOf(file + " (v2): 2" + T("tbresupdmgr")), -1)
      << sink.results.toStdString();
  for (const char* code : {"EN", "DE"}) {
    lang().SetLang(code);
    EXPECT_TRUE(T("errsqlnoid").arg("DL1NUL").contains("DL1NUL has no qsoid") ||
                T("errsqlnoid").arg("DL1NUL").contains("DL1NUL hat keine qsoid"))
        << T("errsqlnoid").toStdString();
  }
  lang().SetLang("EN");
}

// A route extended with its manager keeps the logbook's own characters, also
// those code page 437 lacks; the output table and the CSV file keep the code
// page text, and a route whose characters code page 437 has is written as
// the rules always wrote it.
TEST_F(SourceRun, ExtendedRouteKeepsTheLogbooksOwnCharacters) {
  struct Case {
    const char* call;
    const char* route;    // UTF-8, as the logbook holds it
    const char* manager;  // code page 437
    const char* written;  // UTF-8
    const char* csv;      // code page 437: the route as settled, cut to 15
  };
  const Case cases[] = {
      {"OZ1AAA", "via S\xC3\xB8ren", "OZ9ZZZ", "VIA S\xC3\xB8REN,OZ9ZZZ", "via S\xF8ren,OZ9ZZ"},
      {"DL1BBB", "Bureau \xC3\x98 \xE2\x82\xAC ", "DL2ABC", "BUREAU \xC3\x98 \xE2\x82\xAC,DL2ABC",
       "Bureau \xD8 ?,DL2A"},
      {"SP1CCC", "via \xC5\x81ukasz", "sp9xyz", "VIA \xC5\x81UKASZ,SP9XYZ", "via ?ukasz,sp9x"},
      {"BY1DDD", "\xE4\xB8\xAD\xE6\x96\x87 route", "M0MGR", "\xE4\xB8\xAD\xE6\x96\x87 ROUTE,M0MGR",
       "?? route,M0MGR"},
      {"JA1EEE", "QSL \xF0\x9F\x93\xAE", "JA1MGR", "QSL \xF0\x9F\x93\xAE,JA1MGR", "QSL ?,JA1MGR"},
      // Code page 437 has every character: as always.
      {"DL1FFF", "via J\xC3\xB6rg", "DL9MGR", "VIA J\xC3\xB6RG,DL9MGR", "via J\x94rg,DL9MGR"},
  };
  std::vector<test::FixtureQso> qsos;
  std::vector<std::pair<std::string, std::string>> managers;
  int id = 0;
  for (const Case& c : cases) {
    test::FixtureQso q;
    q.call = c.call;
    q.qslvia = std::string(c.route);
    q.qsoid = std::to_string(++id);
    qsos.push_back(q);
    managers.emplace_back(c.call, c.manager);
  }
  const QString file = path("own.SQLite");
  ASSERT_TRUE(test::makeLogbook(file, 2, qsos));
  ASSERT_TRUE(test::makeManagerTable(m_options.managerFile, managers));
  m_options.selection.version = 2;
  SqliteSource source(file, 2);
  RecordingSink sink;
  ASSERT_TRUE(runUpdate(source, m_options, sink).finished);
  EXPECT_TRUE(sink.warnings.isEmpty()) << sink.warnings.join(' ').toStdString();
  const QByteArray csv = test::readFile(m_options.csvFile);
  id = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(test::routesOf(file, std::to_string(++id)),
              (std::vector<std::optional<std::string>>{c.written}));
    EXPECT_TRUE(csv.contains(";" + QByteArray(c.csv) + ";")) << csv.toStdString();
  }
}
