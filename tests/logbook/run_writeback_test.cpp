/*
 * Tests SqliteWriteBack::write on a four-row version 1 logbook in which two rows share the id "2".
 * The tests cover the counting of rows and change kinds in WriteBackCounters, and routes converted
 * through writeBackText. They also check rollback after a trigger refuses an update, and locks
 * held by a second connection for longer or shorter than the busy timeout. write returns 0 on
 * success or the SQLite result code; the counters keep the last failure's code as text.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QTemporaryDir>
#include <chrono>
#include <thread>

#include "fixtures.h"
#include "logbook/sqlitedb.h"
#include "logbook/writeback.h"

using namespace kovrin;
using kovrin::test::FixtureQso;

namespace {

class WriteBackTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.filePath("log.SQLite");
    std::vector<FixtureQso> q(4);
    // With the shared id, one write changes two rows, which changedRows must count.
    const char* ids[] = {"1", "2", "2", "3"};  // two rows share an identifier
    for (int i = 0; i < 4; ++i) {
      // The calls run DL1ABA to DL1ABD, and every route starts as BUREAU.
      q[size_t(i)].call = "DL1AB" + std::string(1, char('A' + i));
      q[size_t(i)].qsoid = ids[i];
      q[size_t(i)].qslvia = "BUREAU";
    }
    ASSERT_TRUE(test::makeLogbook(path, 1, q));
    before = test::dumpLog(path);
    db = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
    ASSERT_TRUE(db);
  }
  std::optional<std::string> route(const std::string& id) {
    const auto r = test::routesOf(path, id);
    return r.empty() ? std::nullopt : r.front();
  }
  QTemporaryDir dir;
  QString path;
  std::vector<std::vector<std::string>> before;
  std::unique_ptr<sqlite::Db> db;
};

}  // namespace

TEST_F(WriteBackTest, CountsRowsAndKinds) {
  WriteBackCounters c;
  SqliteWriteBack wb(*db);
  EXPECT_EQ(wb.write("BUREAU,DL2XYZ", QsoKey::text("2"), RouteChange::ManagerAppended, c), 0);
  EXPECT_EQ(wb.write("", QsoKey::text("1"), RouteChange::OwnCallRemoved, c), 0);
  EXPECT_EQ(wb.write("DL9ZZ", QsoKey::text("99"), RouteChange::ManagerFilled, c),
            0);  // no such row: still a success
  // Three rows changed: two for id 2, one for id 1, and none for id 99.
  EXPECT_EQ(c.changedRows, 3);
  EXPECT_EQ(c.routesCleared, 1);
  // Kinds are counted per call, not per row, so the absent id 99 still adds one filled route
  // beside the appended one.
  EXPECT_EQ(c.routesFilled, 2);
  EXPECT_EQ(c.failed, 0);
  EXPECT_EQ(test::routesOf(path, "2"),
            (std::vector<std::optional<std::string>>{"BUREAU,DL2XYZ", "BUREAU,DL2XYZ"}));
  EXPECT_EQ(route("1"), std::optional<std::string>(""));
  EXPECT_EQ(route("3"), std::optional<std::string>("BUREAU"));

  // Nothing but qslvia changed.
  const auto after = test::dumpLog(path);
  ASSERT_EQ(after.size(), before.size());
  for (size_t r = 0; r < after.size(); ++r) {
    for (size_t c2 = 0; c2 < after[r].size(); ++c2) {
      if (after[r][c2].rfind("qslvia=", 0) == 0) continue;
      EXPECT_EQ(after[r][c2], before[r][c2]);
    }
  }
}

TEST_F(WriteBackTest, ValuesAreConvertedToUtf8) {
  WriteBackCounters c;
  SqliteWriteBack wb(*db);
  SettledRoute s;
  s.route =
      "\x8E"
      "bc";  // Ä in code page 437
  s.kind = RouteChange::ManagerFilled;
  EXPECT_EQ(
      wb.write(writeBackText(s, nullptr, ""), QsoKey::text("3"), RouteChange::ManagerFilled, c), 0);
  // Lowercase letters of the route also come back upper case.
  EXPECT_EQ(route("3"), std::optional<std::string>("\xC3\x84"
                                                   "BC"));
}

TEST_F(WriteBackTest, FailedWriteBackIsRolledBackAndTheNextSucceeds) {
  ASSERT_TRUE(
      db->exec("CREATE TRIGGER refuse BEFORE UPDATE ON Log WHEN NEW.qsoid=2 BEGIN "
               "SELECT RAISE(ABORT, 'refused'); END"));
  WriteBackCounters c;
  SqliteWriteBack wb(*db);
  // The aborted update returns SQLITE_CONSTRAINT (19) and counts as failed, not as a changed row.
  EXPECT_EQ(wb.write("DL2XYZ", QsoKey::text("2"), RouteChange::ManagerFilled, c),
            SQLITE_CONSTRAINT);
  EXPECT_EQ(wb.write("DL3XYZ", QsoKey::text("3"), RouteChange::ManagerFilled, c), 0);
  EXPECT_EQ(wb.write("DL4XYZ", QsoKey::text("1"), RouteChange::ManagerFilled, c), 0);
  EXPECT_EQ(c.failed, 1);
  EXPECT_EQ(c.lastError, "19");
  EXPECT_EQ(c.changedRows, 2);
  EXPECT_EQ(c.routesFilled, 2);
  EXPECT_EQ(route("3"), std::optional<std::string>("DL3XYZ"));
  EXPECT_EQ(route("2"), std::optional<std::string>("BUREAU"));
  // Autocommit is on again, so the failure left no transaction open to block the next write.
  EXPECT_TRUE(sqlite3_get_autocommit(db->handle()));
}

TEST_F(WriteBackTest, LockHeldTooLongFailsWithBusyAndTheRunGoesOn) {
  auto other = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  // 30 ms is far shorter than the other connection holds its write lock.
  db->setBusyTimeout(30);
  WriteBackCounters c;
  SqliteWriteBack wb(*db);
  EXPECT_EQ(wb.write("DL2XYZ", QsoKey::text("1"), RouteChange::ManagerFilled, c), SQLITE_BUSY);
  EXPECT_EQ(c.lastError, "5");
  other->exec("COMMIT");
  other.reset();
  EXPECT_EQ(wb.write("DL2XYZ", QsoKey::text("1"), RouteChange::ManagerFilled, c), 0);
  EXPECT_EQ(c.failed, 1);
  // A later success does not clear the last failure's code.
  EXPECT_EQ(c.lastError, "5");  // the last failure stays
  EXPECT_EQ(route("1"), std::optional<std::string>("DL2XYZ"));
}

TEST_F(WriteBackTest, ShortLockIsWaitedFor) {
  auto other = sqlite::Db::open(path, sqlite::Db::Mode::ReadWrite);
  ASSERT_TRUE(other);
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE"));
  // The holder commits after 150 ms, well inside the 5000 ms timeout, so write waits and then
  // succeeds.
  std::thread release([holder = other.get()] {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    holder->exec("COMMIT");
  });
  db->setBusyTimeout(5000);
  WriteBackCounters c;
  SqliteWriteBack wb(*db);
  EXPECT_EQ(wb.write("DL2XYZ", QsoKey::text("1"), RouteChange::ManagerFilled, c), 0);
  release.join();
  // other is released only after the thread that uses it has joined.
  other.reset();
  EXPECT_EQ(c.failed, 0);
  EXPECT_EQ(route("1"), std::optional<std::string>("DL2XYZ"));
}
