/*
 * Starts probe programs and the real program as separate processes and checks what a second start
 * does while a first instance runs, and how an uncaught error ends a program. Each process gets
 * temporary home, settings and working folders picked by its instance number, while the runtime
 * folder is shared, so instances find each other there. Probe gathers a process's standard output,
 * where the probe prints "announced" once it is ready, one tab-separated BOX line per message box,
 * and the window calls a first instance received. Tests wait for those lines, then compare exit
 * codes, box fields and files left behind.
 */
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "app/errorhandler.h"  // where a throw's call chain is known
#include "kit/kit.h"
#include "support/testutil.h"

using namespace kovrin;

namespace {

// Only a hang waits this long, also under a sanitizer on a busy machine.
constexpr int kWaitMs = 60000;

// Every read appends to out, so lines seen by an earlier wait stay available to later waits and to
// boxes().
struct Probe {
  QProcess p;
  QByteArray out;

  // Waits until stdout holds the line; false on timeout or end.
  bool waitForLine(const QByteArray& line, int ms = kWaitMs) {
    QDeadlineTimer deadline(ms);
    // Compares whole lines, so "focus" does not match inside a longer line.
    while (!out.split('\n').contains(line)) {
      // Reads once more before giving up, since the last output may have come after the previous
      // read.
      if (deadline.hasExpired() || p.state() == QProcess::NotRunning) {
        out += p.readAllStandardOutput();
        return out.split('\n').contains(line);
      }
      // Wakes at least every 100 ms, so the deadline and the process state are checked even when
      // nothing is written.
      p.waitForReadyRead(100);
      out += p.readAllStandardOutput();
    }
    return true;
  }
  // Returns whether the process ended in time; its output is collected either way.
  bool finish(int ms = kWaitMs) {
    const bool done = p.waitForFinished(ms);
    out += p.readAllStandardOutput();
    return done;
  }
  // Each BOX line splits at tabs into five fields: the tag, icon number, modal flag, title and
  // text.
  QList<QByteArray> boxes() const {
    QList<QByteArray> b;
    for (const QByteArray& l : out.split('\n'))
      if (l.startsWith("BOX\t")) b << l;
    return b;
  }
  // Kills a process still running when a test fails or returns early, so no child outlives the
  // test.
  ~Probe() {
    if (p.state() != QProcess::NotRunning) {
      p.kill();
      p.waitForFinished(3000);
    }
  }
};

// A world of its own for each started program: home, settings, runtime and
// working folders in temporary folders.
class TwoProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(root.isValid());
    for (const char* d : {"run", "home1/config", "home2/config", "cwd1", "cwd2"})
      ASSERT_TRUE(QDir(root.path()).mkpath(d));
    QFile::setPermissions(path("run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  }
  QString path(const char* p) const { return root.path() + "/" + p; }
  // n of 1 uses home1 and cwd1; any other n uses home2 and cwd2. The locale is set through both
  // LANG and LC_ALL.
  void start(Probe& pr, const QString& program, const QStringList& args, int n,
             const QString& locale = "C") {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString home = path(n == 1 ? "home1" : "home2");
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("HOME", home);
    env.insert("XDG_CONFIG_HOME", home + "/config");
    env.insert("XDG_RUNTIME_DIR", path("run"));
    env.insert("LANG", locale);
    env.insert("LC_ALL", locale);
    env.insert("LANGUAGE", "");
    pr.p.setProcessEnvironment(env);
    pr.p.setWorkingDirectory(path(n == 1 ? "cwd1" : "cwd2"));
    pr.p.setProcessChannelMode(QProcess::SeparateChannels);
    pr.p.start(program, args);
    // An assertion failing here leaves only start, so the calling test goes on with a process that
    // never started.
    ASSERT_TRUE(pr.p.waitForStarted(kWaitMs)) << program.toStdString();
  }
  // Files below a folder, folders not counted.
  QStringList filesBelow(const char* folder) const {
    QStringList files;
    // Hidden files are listed too, and files in nested folders are found as well.
    QDirIterator it(path(folder), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) files << it.next();
    return files;
  }

  QTemporaryDir root;
};

TEST_F(TwoProcessTest, SecondStartTellsHandsOverAndEndsWithZero) {
  struct Case {
    const char* locale;
    const char* text;
    const char* title;
  };
  const Case cases[] = {
      {"C", "The program is already running!", "Kovrin - Error"},
      {"de_DE.UTF-8", "Das Programm l\u00e4uft bereits!", "Kovrin - Fehler"},
  };
  Probe firstInstance;
  // The second argument is the number of second starts to come; the first instance is expected to
  // end by itself with code 0 after the loop.
  start(firstInstance, INSTANCE_PROBE, {"first", QString::number(std::size(cases))}, 1);
  ASSERT_TRUE(firstInstance.waitForLine("announced")) << firstInstance.out.toStdString();

  for (const Case& c : cases) {
    SCOPED_TRACE(c.locale);
    Probe secondInstance;
    start(secondInstance, INSTANCE_PROBE, {"second"}, 2, c.locale);
    ASSERT_TRUE(secondInstance.finish()) << "the second start must end by itself";
    EXPECT_EQ(secondInstance.p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(secondInstance.p.exitCode(), 0);
    const QList<QByteArray> boxes = secondInstance.boxes();
    ASSERT_EQ(boxes.size(), 1) << secondInstance.out.toStdString();
    const QList<QByteArray> f = boxes[0].split('\t');
    ASSERT_EQ(f.size(), 5);
    EXPECT_EQ(f[1].toInt(), int(kit::Icon::Stop));
    EXPECT_EQ(f[2], "1") << "system-modal";
    EXPECT_EQ(QString::fromUtf8(f[3]), QString::fromUtf8(c.title));
    EXPECT_EQ(QString::fromUtf8(f[4]), QString::fromUtf8(c.text));
    // It touched no file: neither its working folder nor its settings.
    EXPECT_TRUE(filesBelow("cwd2").isEmpty()) << filesBelow("cwd2").join(' ').toStdString();
    EXPECT_TRUE(filesBelow("home2").isEmpty()) << filesBelow("home2").join(' ').toStdString();
  }

  // The first instance was asked to come forward, in the order of the calls.
  ASSERT_TRUE(firstInstance.finish()) << firstInstance.out.toStdString();
  EXPECT_EQ(firstInstance.p.exitCode(), 0);
  // The five calls must arrive in exactly this order, once per second start: with two cases the
  // sequence is counted twice.
  EXPECT_EQ(firstInstance.out.count("show\nactivate\ntop\nforeground\nfocus\n"), 2)
      << firstInstance.out.toStdString();
}

TEST_F(TwoProcessTest, TheRealProgramIsFoundByASecondStart) {
  Probe kovrin;
  start(kovrin, KOVRIN_EXE, {}, 1);
  // It announces itself once its window is up.
  QDeadlineTimer deadline(kWaitMs);
  // QDir::System lets a socket count as an entry; the loop stops when one appears, at the
  // deadline, or when the program ends.
  while (QDir(path("run")).entryList(QDir::System | QDir::Files).isEmpty() &&
         !deadline.hasExpired() && kovrin.p.state() == QProcess::Running)
    QTest::qWait(50);
  ASSERT_EQ(kovrin.p.state(), QProcess::Running) << kovrin.p.readAllStandardError().toStdString();

  Probe secondInstance;
  start(secondInstance, INSTANCE_PROBE, {"second"}, 2);
  ASSERT_TRUE(secondInstance.finish());
  EXPECT_EQ(secondInstance.p.exitCode(), 0);
  ASSERT_EQ(secondInstance.boxes().size(), 1) << secondInstance.out.toStdString();
  EXPECT_TRUE(
      secondInstance.boxes()[0].endsWith("\tKovrin - Error\tThe program is already running!"));
  EXPECT_EQ(kovrin.p.state(), QProcess::Running) << "the first instance keeps running";
}

TEST_F(TwoProcessTest, AnInstanceThatDiedLeavesNoBlockingTrace) {
  Probe dead;
  start(dead, INSTANCE_PROBE, {"first", "1"}, 1);
  ASSERT_TRUE(dead.waitForLine("announced"));
  // The next start reuses home1 and the shared runtime folder, so it must announce itself despite
  // the leftover socket.
  dead.p.kill();  // no clean end: its socket stays behind
  ASSERT_TRUE(dead.finish());

  Probe next;
  start(next, INSTANCE_PROBE, {"first", "1"}, 1);
  ASSERT_TRUE(next.waitForLine("announced")) << next.out.toStdString();
  Probe secondInstance;
  start(secondInstance, INSTANCE_PROBE, {"second"}, 2);
  ASSERT_TRUE(secondInstance.finish());
  EXPECT_EQ(secondInstance.boxes().size(), 1);
  // "focus" is the last call of the hand-over, so its arrival shows the second start reached the
  // new instance.
  EXPECT_TRUE(next.waitForLine("focus"));
}

TEST_F(TwoProcessTest, UncaughtErrorInAnEventIsShownLoggedAndEndsTheProgram) {
  Probe p;
  start(p, INSTANCE_PROBE, {"error"}, 1);
  ASSERT_TRUE(p.finish());
  // Exit code 1 marks an end by error, unlike the 0 of a refused second start.
  EXPECT_EQ(p.p.exitCode(), 1);
  ASSERT_EQ(p.boxes().size(), 1) << p.out.toStdString();
  const QList<QByteArray> f = p.boxes()[0].split('\t');
  ASSERT_EQ(f.size(), 5);
  EXPECT_EQ(f[3], "Program Error");
  EXPECT_TRUE(f[4].contains("std::runtime_error: probe failure")) << f[4].toStdString();
  EXPECT_TRUE(f[4].contains("Event: Timer")) << f[4].toStdString();
#ifdef KOVRIN_THROW_TRACE
  // The application object traces the throws of its thread.
  EXPECT_TRUE(f[4].contains("Called from:")) << f[4].toStdString();
#endif
  // The error log is written to the working folder of instance 1.
  const QByteArray log = test::readFile(path("cwd1") + "/ErrorLog.htm");
  EXPECT_TRUE(log.contains("probe failure"));
}

}  // namespace
