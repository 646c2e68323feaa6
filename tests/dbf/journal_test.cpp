// The undo journal and its rollback under faults: kills, failed writes,
// syncs, truncates and reads, in the commit and in the rollback, a power
// loss, and other programs touching the table in between.

#include <gtest/gtest.h>

#include "dbf/dbf.h"
#include "dbf/dbf_fixture.h"

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#endif

#include <cstring>
#include <functional>
#include <random>

namespace kovrin::dbf {
namespace {

#ifndef _WIN32

using test_hooks::FileOp;

// The fault the seam gives: the nth call (of op, on file, where set) fails
// with err, or ends the process where err is 0.
struct Fault {
  int nth = 0;  // 0: none
  int err = 0;
  int op = -1;  // a FileOp, -1 for any
  const char* file = nullptr;
};
Fault g_fault;
int g_calls = 0;

int faultHook(FileOp op, const char* file) {
  if (g_fault.nth == 0) return 0;
  if (g_fault.op >= 0 && int(op) != g_fault.op) return 0;
  if (g_fault.file && std::strcmp(file, g_fault.file) != 0) return 0;
  if (++g_calls != g_fault.nth) return 0;
  if (g_fault.err == 0) raise(SIGKILL);
  return g_fault.err;
}

void setFault(const Fault& f) {
  g_fault = f;
  g_calls = 0;
  test_hooks::setFileHook(f.nth ? faultHook : nullptr);
}

// Runs body in a child under the fault: 'k' when the fault killed it, else
// the child's exit code (body's result: 0 good, 1 failed).
int inChild(const Fault& f, const std::function<bool()>& body) {
  const pid_t child = fork();
  if (child == 0) {
    setFault(f);
    const bool ok = body();
    // Did the fault come at all? 2 when it never did.
    _exit(ok ? (g_calls >= f.nth ? 0 : 2) : 1);
  }
  int status = 0;
  waitpid(child, &status, 0);
  if (WIFSIGNALED(status)) return 'k';
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Rows {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> calls;
};
Rows numbered(int n, const char* prefix = "C") {
  Rows r;
  for (int i = 1; i <= n; ++i) {
    r.rows.push_back({prefix + std::to_string(i), "M" + std::to_string(i)});
    r.calls.push_back(prefix + std::to_string(i));
  }
  return r;
}

class JournalTest : public DbfTest {
 protected:
  void TearDown() override {
    setFault({});
    test_hooks::setCommitHook(nullptr);
    DbfTest::TearDown();
  }
  std::vector<std::string> calls(const fs::path& p) {
    Table t;
    EXPECT_TRUE(t.open(p)) << t.error();
    return column(t, 1);
  }
  // python3-dbf's count of records and of flagged ones, as "n/flagged".
  std::string pythonCount(const fs::path& p) {
    const fs::path script = path("count.py");
    writeBytes(script,
               "import dbf, sys\n"
               "t = dbf.Table(sys.argv[1]); t.open()\n"
               "print('%d/%d' % (len(t), sum(1 for r in t if dbf.is_deleted(r))))\n");
    int status = 0;
    std::string out = runPython(script, {p}, &status);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  }
};

// The commits the tests cut short: one that shortens the table (a third of
// its records deleted and packed away) and one that lengthens it (records
// appended, the first edited).
struct Commit {
  const char* what;
  std::function<bool(Table&)> change;
};
const Commit kShorten{"delete and pack", [](Table& t) {
                        for (std::uint32_t r = 2; r <= t.recCount(); r += 3) {
                          t.goTo(r);
                          t.deleteRecord();
                        }
                        return t.pack();
                      }};
const Commit kLengthen{"append and edit", [](Table& t) {
                         t.goTo(1);
                         if (!t.fieldPut(1, "EDITED")) return false;
                         for (int i = 0; i < 40; ++i)
                           if (!t.append() || !t.fieldPut(1, "NEW" + std::to_string(i)))
                             return false;
                         return true;
                       }};

// One record more, as an insert in the browser makes it.
const Commit kOneMore{"edit and append one", [](Table& t) {
                        t.goTo(1);
                        return t.fieldPut(1, "EDITED") && t.append() && t.fieldPut(1, "NEW");
                      }};

bool commit(const fs::path& p, const Commit& c) {
  Table t;
  if (!t.open(p, Share::Exclusive) || !t.beginBatch()) return false;
  if (!c.change(t)) return false;
  return t.commitBatch();
}

// The records a commit leaves, worked out on a copy.
std::vector<std::string> committed(const fs::path& copy, const Commit& c) {
  std::vector<std::string> out;
  Table t;
  if (!t.open(copy, Share::Exclusive) || !t.beginBatch() || !c.change(t) || !t.commitBatch())
    return out;
  for (t.goTop(); !t.eof(); t.skip()) out.push_back(trimmed(t.fieldGet(1)));
  return out;
}

namespace {
int g_killAt = 0;
void killAtStep(const char*) {
  if (--g_killAt == 0) raise(SIGKILL);
}
}  // namespace

// A commit killed at each of its steps in turn: the journal, the table half
// rewritten, just before the journal goes. The next open finds exactly the
// old records or the new ones, and no journal is left.
TEST_F(DbfTest, ACommitKilledAtAnyStepLeavesTheOldOrTheNewRecords) {
  const fs::path p = path("kill.dbf");
  std::vector<std::pair<std::string, std::string>> rows;
  for (int i = 1; i <= 3000; ++i)
    rows.push_back({"C" + std::to_string(i), "M" + std::to_string(i)});
  const std::vector<std::string> oldCalls = [&] {
    std::vector<std::string> v;
    for (const auto& r : rows) v.push_back(r.first);
    return v;
  }();
  // New: record 2 deleted, the others renumbered, one appended.
  std::vector<std::string> newCalls = oldCalls;
  newCalls.erase(newCalls.begin() + 1);
  newCalls.push_back("NEW");
  auto commitInChild = [&](int killAt) {
    const pid_t child = fork();
    if (child == 0) {
      g_killAt = killAt;
      test_hooks::setCommitHook(killAtStep);
      Table t;
      if (!t.open(p, Share::Exclusive)) _exit(2);
      if (!t.beginBatch()) _exit(2);
      t.goTo(2);
      t.deleteRecord();
      t.pack();
      t.append();
      t.fieldPut(1, "NEW");
      _exit(t.commitBatch() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return status;
  };
  int steps = 0;
  bool sawHalfWritten = false;
  for (int k = 1;; ++k) {
    SCOPED_TRACE("killed at step " + std::to_string(k));
    makeTable("kill.dbf", rows);
    const Bytes old = readBytes(p);
    const int status = commitInChild(k);
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0);
      steps = k - 1;
      break;
    }
    ASSERT_TRUE(WIFSIGNALED(status));
    const Bytes now = readBytes(p);
    if (now != old && le32(now, 4) == le32(old, 4)) sawHalfWritten = true;
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    EXPECT_FALSE(fs::exists(Table::journalPath(p)));
    const std::vector<std::string> got = column(t, 1);
    EXPECT_TRUE(got == oldCalls || got == newCalls) << got.size() << " records";
    if (got == oldCalls) {
      EXPECT_EQ(readBytes(p), old) << "put back byte for byte";
    }
    ASSERT_LT(k, 10000);
  }
  EXPECT_GT(steps, 5) << "the commit went through its steps";
  EXPECT_TRUE(sawHalfWritten) << "a kill came while the table was half rewritten";
  Table t;
  ASSERT_TRUE(t.open(p));
  EXPECT_EQ(column(t, 1), newCalls);
}

// What an interrupted commit or an earlier version may leave beside a table.
TEST_F(DbfTest, LeftoversBesideATableAreSettledWhenItIsOpened) {
  const fs::path p = makeTable("left.dbf", {{"A", "1"}, {"B", "2"}});
  const Bytes table = readBytes(p);
  const fs::path jp = Table::journalPath(p);
  EXPECT_EQ(jp, m_dir / ".left.dbf.kovrin-journal");
  // A journal cut short before it was complete: the table was never touched.
  writeBytes(jp, "KVRNJRN2");
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Shared)) << t.error();
  }
  EXPECT_FALSE(fs::exists(jp));
  EXPECT_EQ(readBytes(p), table);

  // A complete journal whose bytes were damaged: the open refuses, and both
  // files stay for someone to look at.
  {
    const pid_t child = fork();
    if (child == 0) {
      test_hooks::setCommitHook([](const char* step) {
        if (std::string(step) == "journal-done") raise(SIGKILL);
      });
      Table t;
      t.open(p, Share::Exclusive);
      t.beginBatch();
      t.goTo(1);
      t.fieldPut(1, "CHANGED");
      t.commitBatch();
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status));
  }
  ASSERT_TRUE(fs::exists(jp));
  Bytes j = readBytes(jp);
  j[j.size() - 1] = char(j.back() ^ 0x55);
  writeBytes(jp, j);
  {
    Table t;
    EXPECT_FALSE(t.open(p, Share::Exclusive));
    EXPECT_NE(t.error().find("undo journal"), std::string::npos) << t.error();
    EXPECT_NE(t.error().find("damaged"), std::string::npos) << t.error();
  }
  EXPECT_TRUE(fs::exists(jp));
  fs::remove(jp);

  // An earlier version's temporary file goes at an exclusive open.
  const fs::path tmp = m_dir / ".left.dbf.kovrin-new";
  writeBytes(tmp, table);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Shared));
  }
  EXPECT_TRUE(fs::exists(tmp)) << "a shared opener leaves it";
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
  }
  EXPECT_FALSE(fs::exists(tmp));
}

namespace {
const char* g_killStep = "";
void killAtNamedStep(const char* step) {
  if (std::strcmp(step, g_killStep) == 0 && --g_killAt == 0) raise(SIGKILL);
}

// The change of the kill test (record 2 deleted, one appended) committed to
// the table in a child, killed at the nth step of that name; false when the
// child was not killed.
bool killCommit(const fs::path& p, const char* step, int nth) {
  const pid_t child = fork();
  if (child == 0) {
    g_killStep = step;
    g_killAt = nth;
    test_hooks::setCommitHook(killAtNamedStep);
    Table t;
    if (!t.open(p, Share::Exclusive) || !t.beginBatch()) _exit(2);
    t.goTo(2);
    t.deleteRecord();
    t.pack();
    t.append();
    t.fieldPut(1, "NEW");
    t.commitBatch();
    _exit(0);
  }
  int status = 0;
  waitpid(child, &status, 0);
  return WIFSIGNALED(status);
}
}  // namespace

// A commit killed in its course leaves its journal; then the file at the
// table's name is made anew, replaced or changed through another name before
// it is opened there again. The journal is rolled back only into the table
// it was written for, as that commit left it; a journal that does not fit is
// removed, or, where the table shows the cut-short commit and later changes,
// left with the table, the open refused.
TEST_F(DbfTest, AJournalIsRolledBackOnlyIntoTheTableItWasWrittenFor) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::vector<std::string> oldCalls;
  for (int i = 1; i <= 3000; ++i) {
    rows.push_back({"C" + std::to_string(i), "M" + std::to_string(i)});
    oldCalls.push_back(rows.back().first);
  }
  const fs::path p = path("kill.dbf"), jp = Table::journalPath(p), hard = path("hard.dbf");
  auto other = [&] { return makeTable("other.dbf", {{"O1", "1"}, {"O2", "2"}}); };
  // An edit of record 1 and an append, through the hard link.
  auto changeThroughTheLink = [&] {
    fs::create_hard_link(p, hard);
    Table t;
    ASSERT_TRUE(t.open(hard, Share::Exclusive)) << t.error();
    t.goTo(1);
    ASSERT_TRUE(t.fieldPut(2, "EDITED"));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPut(1, "APPENDED"));
    ASSERT_TRUE(t.close());
  };
  struct Case {
    const char* what;
    const char* step;  // where the commit was killed: the nth step of this name
    int nth;
    std::function<void()> meanwhile;
    bool opens;
    std::vector<std::string> calls;  // of the table opened
  };
  std::vector<std::string> appended = oldCalls;
  appended.push_back("APPENDED");
  std::vector<std::string> sameCalls;
  for (int i = 1; i <= 3000; ++i) sameCalls.push_back("S" + std::to_string(i));
  const Case cases[] = {
      {"left alone: rolled back", "write", 2, [] {}, true, oldCalls},
      {"created anew",
       "write",
       2,
       [&] {
         ASSERT_TRUE(create(p, {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}}));
         EXPECT_FALSE(fs::exists(jp)) << "create() removes it";
         Table t;
         ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
         ASSERT_EQ(t.recCount(), 0u);
         for (int i = 1; i <= 5; ++i) {
           ASSERT_TRUE(t.append());
           ASSERT_TRUE(t.fieldPut(1, "E" + std::to_string(i)));
         }
         ASSERT_TRUE(t.close());
       },
       true,
       {"E1", "E2", "E3", "E4", "E5"}},
      {"copied onto",
       "write",
       2,
       [&] {
         Table t;
         ASSERT_TRUE(t.open(other()));
         ASSERT_TRUE(t.copyTo(p)) << t.error();
         EXPECT_FALSE(fs::exists(jp)) << "copyTo() removes it";
       },
       true,
       {"O1", "O2"}},
      {"a copy renamed over it",
       "write",
       2,
       [&] {
         Table t;
         ASSERT_TRUE(t.open(other()));
         ASSERT_TRUE(t.copyTo(path("tmp.dbf"))) << t.error();
         fs::rename(path("tmp.dbf"), p);
       },
       true,
       {"O1", "O2"}},
      {"written over in place",
       "write",
       2,
       [&] { writeBytes(p, readBytes(other())); },
       true,
       {"O1", "O2"}},
      {"written over in place by another table of its size", "write", 2,
       [&] {
         std::vector<std::pair<std::string, std::string>> same;
         for (int i = 1; i <= 3000; ++i) same.push_back({"S" + std::to_string(i), "X"});
         writeBytes(p, readBytes(makeTable("same.dbf", same)));
       },
       true, sameCalls},
      {"changed through a hard link before the commit wrote", "journal-done", 1,
       changeThroughTheLink, true, appended},
      {"changed through a hard link once the commit had written",
       "write",
       2,
       changeThroughTheLink,
       false,
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(hard);
    makeTable("kill.dbf", rows);
    ASSERT_TRUE(killCommit(p, c.step, c.nth));
    ASSERT_TRUE(fs::exists(jp));
    c.meanwhile();
    const Bytes before = readBytes(p);
    Table t;
    ASSERT_EQ(t.open(p, Share::Exclusive), c.opens) << t.error();
    if (c.opens) {
      EXPECT_FALSE(fs::exists(jp));
      std::vector<std::string> got = column(t, 1);
      EXPECT_EQ(got.size(), c.calls.size());
      EXPECT_TRUE(got == c.calls) << (got.empty() ? "" : got[0]);
      if (c.calls == appended) {
        t.goTo(1);
        EXPECT_EQ(trimmed(t.fieldGet(2)), "EDITED");
      }
    } else {
      EXPECT_NE(t.error().find("undo journal"), std::string::npos) << t.error();
      EXPECT_NE(t.error().find("changed"), std::string::npos) << t.error();
      EXPECT_TRUE(fs::exists(jp));
      EXPECT_EQ(readBytes(p), before);
      fs::remove(jp);
    }
  }
}

// A folder where no new file may be made: a batch cannot get its journal,
// so it is refused and says why; single writes still work there.
TEST_F(DbfTest, ABatchInAFolderThatAllowsNoNewFileIsRefusedClearly) {
  fs::create_directories(m_dir / "ro");
  const fs::path p = makeTable("ro/mgr.dbf", {{"A", "1"}, {"B", "2"}});
  const Bytes before = readBytes(p);
  // Root passes over folder permissions: the work is done as nobody.
  ASSERT_EQ(chown(m_dir.c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chown((m_dir / "ro").c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chown(p.c_str(), 65534, 65534) == 0 || geteuid() != 0, true);
  ASSERT_EQ(chmod((m_dir / "ro").c_str(), 0555), 0);
  const pid_t child = fork();
  if (child == 0) {
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(10);
    Table t;
    if (!t.open(p, Share::Exclusive)) _exit(11);
    t.goTo(1);
    if (!t.fieldPut(2, "X") || !t.flush()) _exit(12);  // in place, no new file
    if (!t.beginBatch()) _exit(13);
    t.deleteRecord();
    if (!t.pack() || t.commitBatch()) _exit(14);
    const std::string& e = t.error();
    if (e.find("undo journal") == std::string::npos ||
        e.find("Permission denied") == std::string::npos ||
        e.find("left as it was") == std::string::npos)
      _exit(15);
    if (t.recCount() != 2 || t.deleted()) _exit(16);  // the table reads as its file
    _exit(t.close() ? 0 : 17);
  }
  int status = 0;
  waitpid(child, &status, 0);
  chmod((m_dir / "ro").c_str(), 0755);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  Table t;
  ASSERT_TRUE(t.open(p));
  EXPECT_EQ(t.recCount(), 2u);
  EXPECT_EQ(column(t, 2), (std::vector<std::string>{"X", "2"}));
  EXPECT_EQ(std::distance(fs::directory_iterator(m_dir / "ro"), fs::directory_iterator()), 1);
}

// An append that the disk cannot take: revert() leaves the table as the
// file holds it, the file as it was. So does a batch that fails half way.
TEST_F(DbfTest, RevertForgetsWhatCouldNotBeWritten) {
  const fs::path p = makeTable("full.dbf", {{"A", "1"}, {"B", "2"}});
  const Bytes before = readBytes(p);
  const pid_t child = fork();
  if (child == 0) {
    signal(SIGXFSZ, SIG_IGN);
    rlimit lim{rlim_t(before.size()), rlim_t(before.size())};
    setrlimit(RLIMIT_FSIZE, &lim);
    Table t;
    if (!t.open(p, Share::Exclusive)) _exit(2);
    if (!t.append() || !t.fieldPut(1, "NEW")) _exit(3);
    if (t.flush()) _exit(4);  // no room for the record
    if (t.recCount() != 3) _exit(5);
    t.revert();
    if (t.recCount() != 2 || !t.eof()) _exit(6);
    t.goTo(2);
    if (trimmed(t.fieldGet(1)) != "B") _exit(7);
    // A batch whose journal fits but whose table cannot grow: what it
    // wrote in place is put back at once.
    if (!t.beginBatch()) _exit(8);
    t.goTo(1);
    t.fieldPut(1, "CHANGED");
    t.append();
    if (t.commitBatch()) _exit(9);
    if (t.error().find("left as it was") == std::string::npos) _exit(10);
    if (fs::exists(Table::journalPath(p))) _exit(11);
    t.goTo(1);
    if (t.recCount() != 2 || trimmed(t.fieldGet(1)) != "A") _exit(12);
    _exit(t.close() ? 0 : 13);
  }
  int status = 0;
  waitpid(child, &status, 0);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(readBytes(p), before);
}

// Every write, sync, truncate and read of a commit, in turn: the commit is
// killed there, or fails there; then its rollback is stopped at each of its
// own steps, by a kill and then by an error, and the next open finishes it.
// Every open ends with the old records byte for byte, or the new ones.
TEST_F(JournalTest, EveryStepOfACommitAndOfItsRollbackEndsInTheOldOrTheNewTable) {
  const Rows rows = numbered(800);
  // Some thousand commits and rollbacks: in memory where the system has a
  // folder there, as their syncs cost nothing that this test looks at.
  std::error_code ec;
  const fs::path shm = "/dev/shm";
  if (fs::is_directory(shm, ec)) {
    const fs::path old = m_dir;
    m_dir = shm / m_dir.filename();
    fs::create_directories(m_dir);
    fs::remove_all(old, ec);
  }
  const fs::path p = path("steps.dbf"), jp = Table::journalPath(p);
  for (const Commit* c : {&kShorten, &kLengthen}) {
    SCOPED_TRACE(c->what);
    makeTable("new.dbf", rows.rows);
    const std::vector<std::string> newCalls = committed(path("new.dbf"), *c);
    ASSERT_FALSE(newCalls.empty());
    int commitSteps = 0, rollbackStops = 0;
    for (int k = 1;; ++k) {
      SCOPED_TRACE("commit stopped at file call " + std::to_string(k));
      ASSERT_LT(k, 500);
      for (const int err : {0, EIO}) {
        makeTable("steps.dbf", rows.rows);
        const Bytes old = readBytes(p);
        const int r = inChild({k, err}, [&] {
          Table t;
          if (!t.open(p, Share::Exclusive) || !t.beginBatch() || !c->change(t)) return false;
          if (t.commitBatch()) return true;
          // Failed once the journal was gone: the changes stand.
          _exit(t.error().find("the changes are in it") != std::string::npos ? 3 : 1);
        });
        if (r == 2) {
          commitSteps = k - 1;
          break;
        }
        if (err) {
          // A commit that fails tells so and leaves the table as it was.
          EXPECT_FALSE(fs::exists(jp));
          if (r == 3) {
            EXPECT_TRUE(calls(p) == newCalls);
            continue;
          }
          ASSERT_EQ(r, 1);
          EXPECT_TRUE(readBytes(p) == old);
          continue;
        }
        ASSERT_EQ(r, 'k');
        if (!fs::exists(jp)) {
          const std::vector<std::string> got = calls(p);
          EXPECT_TRUE(got == rows.calls || got == newCalls) << got.size();
          continue;
        }
        // The rollback stopped at each of its steps: killed, then failing.
        // A journal never completed is only removed.
        const Bytes cutTable = readBytes(p), cutJournal = readBytes(jp);
        if (cutJournal.size() < 64 || cutJournal[8] != 1) {
          EXPECT_TRUE(calls(p) == rows.calls);
          EXPECT_FALSE(fs::exists(jp));
          continue;
        }
        for (int j = 1;; ++j) {
          SCOPED_TRACE("rollback stopped at file call " + std::to_string(j));
          ASSERT_LT(j, 500);
          writeBytes(p, cutTable);
          writeBytes(jp, cutJournal);
          auto reopen = [&] {
            Table t;
            return t.open(p, Share::Exclusive);
          };
          const int killed = inChild({j, 0}, reopen);
          if (killed == 2) break;
          ASSERT_EQ(killed, 'k');
          // Refused, or opened past an error it can do without.
          const int failed = inChild({j, EIO}, reopen);
          ASSERT_TRUE(failed == 0 || failed == 1 || failed == 2) << failed;
          ++rollbackStops;
          Table t;
          ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
          EXPECT_FALSE(fs::exists(jp));
          const std::vector<std::string> got = column(t, 1);
          ASSERT_TRUE(got == rows.calls || got == newCalls) << got.size();
          if (got == rows.calls) {
            t.close();
            EXPECT_TRUE(readBytes(p) == old) << "put back byte for byte";
          }
        }
      }
      if (commitSteps) break;
    }
    EXPECT_GT(commitSteps, 8) << "the commit went through its file calls";
    EXPECT_GT(rollbackStops, 20) << "rollbacks were stopped";
  }
}

// A commit that cut the table short, killed; its rollback stopped twice
// while it grows the table back (the disk full at two sizes), and once
// more by a kill. The next open finishes it: the old table byte for byte.
TEST_F(JournalTest, ARollbackCutShortIsFinishedByTheNextOpen) {
  const Rows rows = numbered(6000);
  const fs::path p = makeTable("cut.dbf", rows.rows), jp = Table::journalPath(p);
  const Bytes old = readBytes(p);
  test_hooks::setCommitHook([](const char* step) {
    if (std::strcmp(step, "written") == 0) raise(SIGKILL);
  });
  ASSERT_EQ(inChild({}, [&] { return commit(p, kShorten); }), 'k');
  test_hooks::setCommitHook(nullptr);
  ASSERT_TRUE(fs::exists(jp));
  const std::uint64_t cut = fs::file_size(p);
  ASSERT_LT(cut, old.size());
  // Stopped where the disk is full: the table grown back part of the way.
  for (const std::uint64_t room : {cut + 20001, cut + 40003}) {
    SCOPED_TRACE("room for " + std::to_string(room) + " bytes");
    const int r = inChild({}, [&] {
      signal(SIGXFSZ, SIG_IGN);
      rlimit lim{rlim_t(room), rlim_t(room)};
      setrlimit(RLIMIT_FSIZE, &lim);
      Table t;
      return t.open(p, Share::Exclusive);
    });
    EXPECT_EQ(r, 1);
    EXPECT_EQ(fs::file_size(p), room) << "grown back part of the way";
    EXPECT_TRUE(fs::exists(jp));
  }
  // And killed at its truncate.
  EXPECT_EQ(inChild({1, 0, int(FileOp::Truncate), "table"},
                    [&] {
                      Table t;
                      return t.open(p, Share::Exclusive);
                    }),
            'k');
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
  EXPECT_FALSE(fs::exists(jp));
  EXPECT_EQ(column(t, 1), rows.calls);
  t.close();
  EXPECT_TRUE(readBytes(p) == old);
  EXPECT_EQ(pythonCount(p), "6000/0");
}

// A power loss during a commit: the disk holds each 4 KB page of the table
// as it was before a mark written just before the commit, after it, or
// after the commit, as far as the syncs allow, and the complete journal.
// Every such table opens, with the records from before the commit or from
// after it, never a mix.
namespace power {
fs::path g_table;
Bytes g_durable;  // the table as the last sync left it on the disk
Bytes g_atJournal, g_cacheAtJournal, g_journal;
fs::path g_journalPath;
int syncHook(FileOp op, const char* file) {
  if (op == FileOp::Sync && std::strcmp(file, "table") == 0) g_durable = readBytes(g_table);
  return 0;
}
void stepHook(const char* step) {
  if (std::strcmp(step, "journal-done") == 0) {
    g_atJournal = g_durable;
    g_cacheAtJournal = readBytes(g_table);
    g_journal = readBytes(g_journalPath);
  }
}
}  // namespace power

TEST_F(JournalTest, APowerLossDuringACommitLeavesNoMixedTable) {
  const Rows rows = numbered(400);
  const fs::path p = makeTable("power.dbf", rows.rows), jp = Table::journalPath(p);
  power::g_table = p;
  power::g_journalPath = jp;
  power::g_durable = readBytes(p);
  test_hooks::setFileHook(power::syncHook);
  test_hooks::setCommitHook(power::stepHook);
  std::vector<std::string> marked, deleted;
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    // A mark (Space), written at once...
    t.goTo(130);
    ASSERT_TRUE(t.deleteRecord());
    ASSERT_TRUE(t.flush());
    marked = column(t, 1);
    // ...then Del on record 200 as the browser does it: the marks cleared,
    // the record flagged and packed away, the marks set again.
    ASSERT_TRUE(t.beginBatch());
    t.goTo(130);
    t.recall();
    t.goTo(200);
    t.deleteRecord();
    ASSERT_TRUE(t.pack());
    t.goTo(130);
    t.deleteRecord();
    ASSERT_TRUE(t.commitBatch()) << t.error();
    deleted = column(t, 1);
  }
  test_hooks::setFileHook(nullptr);
  test_hooks::setCommitHook(nullptr);
  const Bytes before = power::g_atJournal, cache = power::g_cacheAtJournal, after = readBytes(p),
              journal = power::g_journal;
  ASSERT_FALSE(journal.empty());
  std::mt19937 rng(4711);
  int refused = 0, mixed = 0;
  for (int image = 0; image < 200; ++image) {
    const std::size_t size = rng() % 2 ? cache.size() : after.size();
    Bytes b(size, '\0');
    for (std::size_t at = 0; at < size; at += 4096) {
      const Bytes* from[] = {&before, &cache, &after};
      const Bytes& src = *from[rng() % 3];
      for (std::size_t i = at; i < std::min(size, at + 4096); ++i)
        b[i] = i < src.size() ? src[i] : cache[i];
    }
    writeBytes(p, b);
    writeBytes(jp, journal);
    Table t;
    if (!t.open(p, Share::Exclusive)) {
      ++refused;
      continue;
    }
    const std::vector<std::string> got = column(t, 1);
    if (got != marked && got != deleted) ++mixed;
  }
  EXPECT_EQ(refused, 0);
  EXPECT_EQ(mixed, 0);
}

// A failed read of the table is an error of the operation that needed it;
// nothing of what could not be read is written back, and the file stays
// byte for byte as it was.
TEST_F(JournalTest, AReadThatFailsIsAnErrorNeverBlankRecords) {
  Rows rows = numbered(5000);
  const fs::path p = makeTable("eio.dbf", rows.rows);
  {
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    for (std::uint32_t r = 7; r <= 5000; r += 166) {
      t.goTo(r);
      t.deleteRecord();
    }
    ASSERT_TRUE(t.close());
  }
  const Bytes before = readBytes(p);
  struct Case {
    const char* what;
    int nth;  // the read of the table that fails
    std::function<bool(Table&)> run;
  };
  const Case cases[] = {
      {"pack", 2, [](Table& t) { return t.pack(); }},
      {"mark", 1,
       [](Table& t) {
         t.goTo(3000);
         return t.deleteRecord() && t.flush();
       }},
      {"write a field", 1,
       [](Table& t) {
         t.goTo(4500);
         return t.fieldPut(2, "X") && t.flush();
       }},
      {"marks read", 1, [](Table& t) { return t.flaggedRecNos().has_value(); }},
      {"delete in a batch, as the browser does", 2,
       [](Table& t) {
         const auto marks = t.flaggedRecNos();
         if (!marks || !t.beginBatch()) return false;
         for (std::uint32_t r : *marks)
           if (t.goTo(r)) t.recall();
         t.goTo(3);
         t.deleteRecord();
         t.pack();
         return t.commitBatch();
       }},
      {"index", 3, [](Table& t) { return t.createIndex({}, "x", "RUFZEICHEN"); }},
      {"copy", 2, [&](Table& t) { return t.copyTo(path("copy.dbf")); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    setFault({c.nth, EIO, int(FileOp::Read), "table"});
    EXPECT_FALSE(c.run(t));
    EXPECT_GE(g_calls, c.nth) << "the read failed";
    setFault({});
    EXPECT_NE(t.error().find("Input/output error"), std::string::npos) << t.error();
    t.revert();
    EXPECT_TRUE(t.close()) << t.error();
    EXPECT_TRUE(readBytes(p) == before);
    EXPECT_FALSE(fs::exists(path("copy.dbf")));
  }
  EXPECT_EQ(pythonCount(p), "5000/31");
}

// Another program changes the table after a commit to it was cut short.
// Its work is kept, or the open refuses and leaves both files; never lost.
TEST_F(JournalTest, TheRollbackNeverTakesAnotherProgramsWork) {
  const Rows rows = numbered(3000);
  const fs::path p = path("other.dbf"), jp = Table::journalPath(p);
  // Another program's append: the record after the whole records there,
  // over the end mark, a new end mark, the header's count one up.
  auto appendRaw = [&](const std::string& call) {
    Bytes b = readBytes(p);
    const std::uint32_t hl = le16(b, 8), rl = le16(b, 10);
    const std::uint32_t n =
        std::min<std::uint32_t>(le32(b, 4), std::uint32_t((b.size() - hl) / rl));
    Bytes rec(rl, ' ');
    rec.replace(1, call.size(), call);
    b.resize(hl + std::size_t(n) * rl);
    b += rec;
    b += '\x1A';
    for (int i = 0; i < 4; ++i) b[4 + i] = char(((n + 1) >> (8 * i)) & 0xFF);
    writeBytes(p, b);
  };
  // Another program's edit of record r's first field.
  auto editRaw = [&](std::uint32_t r, const std::string& call) {
    Bytes b = readBytes(p);
    const std::uint32_t hl = le16(b, 8), rl = le16(b, 10);
    const std::size_t at = hl + std::size_t(r - 1) * rl + 1;
    b.replace(at, 15, (call + std::string(15, ' ')).substr(0, 15));
    writeBytes(p, b);
  };
  struct Case {
    const char* what;
    const Commit* c;
    const char* step;  // the commit killed at the first step of this name
    std::function<void()> meanwhile;
    std::vector<std::string> mustShow;  // calls that must be there if it opens
    bool removed;                       // the journal is gone (the table kept)
  };
  const Case cases[] = {
      {"an append after a cut-short insert",
       &kOneMore,
       "write",
       [&] { appendRaw("OTHER"); },
       {"OTHER"},
       false},
      {"an append before the insert wrote",
       &kOneMore,
       "journal-done",
       [&] { appendRaw("OTHER"); },
       {"OTHER"},
       false},
      {"an edit before the insert wrote",
       &kLengthen,
       "journal-done",
       [&] { editRaw(1, "EDIT"); },
       {"EDIT"},
       false},
      {"an append once the insert was written",
       &kLengthen,
       "written",
       [&] { appendRaw("OTHER"); },
       {"OTHER"},
       false},
      {"an append once a pack was written",
       &kShorten,
       "written",
       [&] { appendRaw("OTHER"); },
       {"OTHER"},
       false},
      {"an edit once a pack was written",
       &kShorten,
       "written",
       [&] { editRaw(5, "EDIT"); },
       {"EDIT"},
       false},
      {"an edit once an insert was written",
       &kLengthen,
       "written",
       [&] { editRaw(1, "EDIT"); },
       {"EDIT"},
       false},
      {"an edit of a record the insert did not touch",
       &kLengthen,
       "written",
       [&] { editRaw(1500, "EDIT"); },
       {"EDIT"},
       false},
      {"the table cut shorter after a pack",
       &kShorten,
       "written",
       [&] {
         Bytes b = readBytes(p);
         b.resize(b.size() / 2);
         writeBytes(p, b);
       },
       {},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeTable("other.dbf", rows.rows);
    static const char* s_step;
    s_step = c.step;
    test_hooks::setCommitHook([](const char* step) {
      if (std::strcmp(step, s_step) == 0) raise(SIGKILL);
    });
    ASSERT_EQ(inChild({}, [&] { return commit(p, *c.c); }), 'k');
    test_hooks::setCommitHook(nullptr);
    ASSERT_TRUE(fs::exists(jp));
    c.meanwhile();
    const Bytes table = readBytes(p), journal = readBytes(jp);
    Table t;
    if (t.open(p, Share::Exclusive)) {
      const std::vector<std::string> got = column(t, 1);
      for (const std::string& s : c.mustShow)
        EXPECT_TRUE(std::find(got.begin(), got.end(), s) != got.end()) << s << " was lost";
      EXPECT_FALSE(fs::exists(jp));
      if (c.removed) {
        t.close();
        EXPECT_TRUE(readBytes(p) == table) << "the table is kept as it is";
      }
    } else {
      EXPECT_FALSE(c.removed) << t.error();
      EXPECT_NE(t.error().find("changed after a commit"), std::string::npos) << t.error();
      EXPECT_TRUE(readBytes(p) == table);
      EXPECT_TRUE(readBytes(jp) == journal);
      fs::remove(jp);
    }
  }
}

// A journal made up to look complete, with sizes of its own: refused as
// damaged before anything is written.
TEST_F(JournalTest, AJournalsSizesAreCheckedBeforeAnythingIsWritten) {
  const fs::path p = makeTable("crafted.dbf", {{"A", "1"}, {"B", "2"}}), jp = Table::journalPath(p);
  const Bytes table = readBytes(p);
  auto put64 = [](Bytes& b, std::size_t at, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) b[at + std::size_t(i)] = char((v >> (8 * i)) & 0xFF);
  };
  struct Case {
    const char* what;
    std::uint64_t oldSize, newSize;
  };
  const Case cases[] = {
      {"an old size of 1 GB", std::uint64_t(1) << 30, table.size()},
      {"an old size one past the table's", table.size() + 1, table.size()},
      {"a new size below the table's", table.size() + 4096, table.size() - 31},
      {"a new size above it", table.size(), table.size() + 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes j(64, '\0');
    j.replace(0, 8, "KVRNJRN2");
    j[8] = 1;
    put64(j, 16, c.oldSize);
    put64(j, 24, c.newSize);
    put64(j, 32, 0);
    put64(j, 40, 0xCBF29CE484222325ull);  // the checksum of no entries
    put64(j, 48, 0);
    writeBytes(jp, j);
    Table t;
    EXPECT_FALSE(t.open(p, Share::Exclusive));
    EXPECT_NE(t.error().find("damaged"), std::string::npos) << t.error();
    EXPECT_TRUE(readBytes(p) == table);
    EXPECT_TRUE(fs::exists(jp));
  }
}

// The journal cannot be removed once it has done its work: the table opens
// as it was put back and says the journal is left; emptied, it can undo
// nothing written later. A commit that fails and is put back says so,
// whatever became of the journal.
int noRemove(FileOp op, const char* file) {
  return op == FileOp::Remove && std::strcmp(file, "journal") == 0 ? EACCES : 0;
}
int noRemoveNorEmpty(FileOp op, const char* file) {
  return std::strcmp(file, "journal") == 0 && (op == FileOp::Remove || op == FileOp::Truncate)
             ? EACCES
             : 0;
}

TEST_F(JournalTest, AJournalThatCannotBeRemovedAfterItsRollbackIsSaidAndHarmless) {
  const Rows rows = numbered(3000);
  const fs::path p = path("stay.dbf"), jp = Table::journalPath(p);
  for (const bool canEmpty : {true, false}) {
    SCOPED_TRACE(canEmpty ? "emptied" : "neither removed nor emptied");
    makeTable("stay.dbf", rows.rows);
    const Bytes old = readBytes(p);
    test_hooks::setCommitHook([](const char* step) {
      if (std::strcmp(step, "write") == 0) raise(SIGKILL);
    });
    ASSERT_EQ(inChild({}, [&] { return commit(p, kShorten); }), 'k');
    test_hooks::setCommitHook(nullptr);
    {
      Table t;
      if (canEmpty)
        test_hooks::setFileHook(noRemove);
      else
        test_hooks::setFileHook(noRemoveNorEmpty);
      ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
      test_hooks::setFileHook(nullptr);
      EXPECT_NE(t.error().find("undo journal"), std::string::npos) << t.error();
      EXPECT_NE(t.error().find("removed"), std::string::npos) << t.error();
      EXPECT_EQ(column(t, 1), rows.calls);
      EXPECT_EQ(t.readOnly(), !canEmpty);
      EXPECT_TRUE(fs::exists(jp));
      // A later change stays, whatever the journal held.
      t.goTo(2);
      EXPECT_EQ(t.fieldPut(1, "LATER"), canEmpty);
      ASSERT_TRUE(t.close());
    }
    if (!canEmpty) {
      EXPECT_TRUE(readBytes(p) == old);
      fs::remove(jp);
      continue;
    }
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    EXPECT_TRUE(t.error().empty()) << t.error();
    EXPECT_FALSE(fs::exists(jp));
    t.goTo(2);
    EXPECT_EQ(trimmed(t.fieldGet(1)), "LATER");
  }

  // The commit's own rollback, with the journal staying: it says the table
  // is left as it was, not that it could not be put back.
  makeTable("stay.dbf", rows.rows);
  const Bytes old = readBytes(p);
  Table t;
  ASSERT_TRUE(t.open(p, Share::Exclusive));
  ASSERT_TRUE(t.beginBatch());
  ASSERT_TRUE(kShorten.change(t));
  test_hooks::setFileHook(noRemove);
  EXPECT_FALSE(t.commitBatch());
  test_hooks::setFileHook(nullptr);
  EXPECT_NE(t.error().find("left as it was"), std::string::npos) << t.error();
  EXPECT_EQ(t.error().find("()"), std::string::npos) << t.error();
  EXPECT_EQ(t.recCount(), 3000u);
  ASSERT_TRUE(t.close());
  EXPECT_TRUE(readBytes(p) == old);
  EXPECT_EQ(calls(p), rows.calls);
}

// The folder's entries are synced where the journal comes and goes; a sync
// that fails is a failed commit, reported.
TEST_F(JournalTest, AFolderThatCannotBeSyncedFailsTheCommit) {
  const Rows rows = numbered(300);
  const fs::path p = path("folder.dbf");
  struct Case {
    int nth;            // the folder's sync that fails
    bool changed;       // the table holds the new records
    const char* words;  // in the error
  };
  for (const Case& c : {Case{1, false, "left as it was"}, Case{2, true, "power loss"}}) {
    SCOPED_TRACE(c.nth);
    makeTable("folder.dbf", rows.rows);
    Table t;
    ASSERT_TRUE(t.open(p, Share::Exclusive));
    ASSERT_TRUE(t.beginBatch());
    ASSERT_TRUE(kShorten.change(t));
    setFault({c.nth, EIO, int(FileOp::Sync), "folder"});
    EXPECT_FALSE(t.commitBatch());
    setFault({});
    EXPECT_NE(t.error().find(c.words), std::string::npos) << t.error();
    EXPECT_EQ(t.recCount(), c.changed ? 200u : 300u);
    ASSERT_TRUE(t.close());
    EXPECT_EQ(calls(p).size(), c.changed ? 200u : 300u);
    EXPECT_FALSE(fs::exists(Table::journalPath(p)));
  }
}

// A commit killed after its first records were written, or while its
// journal was being made; then the journal's head is changed. Only the heads
// that the making of a journal leaves before it is complete (shorter than a
// head, all zero, the magic alone) mean a table never touched. Any other is
// damage: the open refuses and leaves both files as they are, and with its
// head put right the journal puts the old table back.
TEST_F(JournalTest, AJournalWhoseHeadIsDamagedIsRefusedNeverTakenAsNotBegun) {
  const Rows rows = numbered(3000);
  const fs::path p = path("head.dbf"), jp = Table::journalPath(p);
  const Commit ends{"first and last", [](Table& t) {
                      t.goTo(1);
                      if (!t.fieldPut(1, "NEW1")) return false;
                      t.goTo(t.recCount());
                      return t.fieldPut(1, "NEW3000");
                    }};
  const fs::path script = path("ends.py");
  writeBytes(script,
             "import dbf, sys\n"
             "t = dbf.Table(sys.argv[1]); t.open()\n"
             "print(t[0][0].strip(), t[len(t) - 1][0].strip())\n");
  auto firstAndLast = [&] {
    int status = 0;
    std::string out = runPython(script, {p}, &status);
    EXPECT_EQ(status, 0) << out;
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  struct Case {
    const char* what;
    const char* killStep;  // the commit is killed at its second step of that name
    std::function<void(Bytes&)> edit;
    bool refused;
  };
  const Case cases[] = {
      {"the flag with its high bit set", "write", [](Bytes& j) { j[8] = char(0x81); }, true},
      {"the flag cleared, the sizes kept", "write", [](Bytes& j) { j[8] = 0; }, true},
      {"a letter of the magic", "write", [](Bytes& j) { j[3] = 'X'; }, true},
      {"a byte after the flag", "write", [](Bytes& j) { j[9] = 1; }, true},
      {"the head's last byte", "write", [](Bytes& j) { j[63] = char(0xFF); }, true},
      {"begun: the magic alone", "journal", [](Bytes&) {}, false},
      {"begun: nothing of the head on the disk yet", "journal",
       [](Bytes& j) { j.replace(0, 64, 64, '\0'); }, false},
      {"begun: shorter than its head", "journal", [](Bytes& j) { j.resize(40); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeTable("head.dbf", rows.rows);
    const Bytes old = readBytes(p);
    g_killStep = c.killStep;
    g_killAt = 2;
    test_hooks::setCommitHook(killAtNamedStep);
    ASSERT_EQ(inChild({}, [&] { return commit(p, ends); }), 'k');
    test_hooks::setCommitHook(nullptr);
    const Bytes cut = readBytes(p), right = readBytes(jp);
    ASSERT_GE(right.size(), 64u);
    ASSERT_EQ(right[8], c.refused ? 1 : 0) << "complete only once the table is written to";
    if (c.refused) {
      ASSERT_EQ(firstAndLast(), "NEW1 C3000") << "half written";
    }
    Bytes j = right;
    c.edit(j);
    writeBytes(jp, j);
    {
      Table t;
      EXPECT_EQ(t.open(p, Share::Exclusive), !c.refused) << t.error();
      if (c.refused) {
        EXPECT_NE(t.error().find("undo journal"), std::string::npos) << t.error();
        EXPECT_NE(t.error().find("damaged"), std::string::npos) << t.error();
      }
    }
    if (!c.refused) {
      EXPECT_FALSE(fs::exists(jp));
      EXPECT_TRUE(readBytes(p) == old);
      continue;
    }
    EXPECT_TRUE(readBytes(p) == cut) << "the table is left as it is";
    EXPECT_TRUE(readBytes(jp) == j) << "and so is its journal";
    writeBytes(jp, right);
    EXPECT_EQ(calls(p), rows.calls);
    EXPECT_TRUE(readBytes(p) == old) << "put back byte for byte";
    EXPECT_FALSE(fs::exists(jp));
  }
}

#endif

// Something put at the journal's name while the table is open: a link to a
// file of someone else's or to none yet, a hard link, another file. The
// commit fails and says why; nothing is written, neither through that name
// nor into the table, and what was put there stays.
TEST_F(DbfTest, ACommitNeverWritesItsJournalThroughWhatIsPutInItsPlace) {
  const fs::path p = path("t.dbf"), jp = Table::journalPath(p), victim = path("victim.txt");
  const Bytes text = "someone else's text";
  struct Case {
    const char* what;
    std::function<void()> plant;
    const char* why;
  };
  const Case cases[] = {
#ifndef _WIN32
      {"a link to another file", [&] { fs::create_symlink(victim, jp); }, "a link is in its place"},
      {"a link to no file yet", [&] { fs::create_symlink(path("none.txt"), jp); },
       "a link is in its place"},
      {"a hard link", [&] { fs::create_hard_link(victim, jp); }, "another file is in its place"},
#endif
      {"another file", [&] { writeBytes(jp, text); }, "another file is in its place"},
      {"an empty file", [&] { writeBytes(jp, ""); }, "another file is in its place"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeTable("t.dbf", {{"A", "1"}, {"B", "2"}});
    writeBytes(victim, text);
    const Bytes table = readBytes(p);
    const Bytes planted = [&] {
      Table t;
      EXPECT_TRUE(t.open(p, Share::Exclusive)) << t.error();
      EXPECT_TRUE(t.beginBatch());
      t.goTo(1);
      EXPECT_TRUE(t.fieldPut(1, "CHANGED"));
      EXPECT_TRUE(t.append());
      c.plant();
      const Bytes there = readBytes(jp);
      EXPECT_FALSE(t.commitBatch());
      EXPECT_NE(t.error().find("undo journal"), std::string::npos) << t.error();
      EXPECT_NE(t.error().find(c.why), std::string::npos) << t.error();
      EXPECT_NE(t.error().find("left as it was"), std::string::npos) << t.error();
      EXPECT_EQ(t.recCount(), 2u);
      t.goTo(1);
      EXPECT_EQ(trimmed(t.fieldGet(1)), "A");
      EXPECT_TRUE(t.close());
      return there;
    }();
    EXPECT_EQ(readBytes(victim), text);
    EXPECT_FALSE(fs::exists(path("none.txt")));
    EXPECT_TRUE(readBytes(p) == table);
    EXPECT_TRUE(fs::exists(fs::symlink_status(jp))) << "what was put there stays";
    EXPECT_EQ(readBytes(jp), planted);
    fs::remove(jp);
  }
}

}  // namespace
}  // namespace kovrin::dbf
