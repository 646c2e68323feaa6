// The application font on a real display under a real window manager: the
// same at every start with the same settings and after every language
// switch, because it follows the window's height as the program sets it, not
// the frame that the window manager adds some time after the window shows.
#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace {

// Only a hang waits this long, also under a sanitizer on a busy machine.
constexpr int kWaitMs = 60000;

// A process the test started, ended with it.
struct Started {
  QProcess p;
  ~Started() {
    if (p.state() != QProcess::NotRunning) {
      p.terminate();
      if (!p.waitForFinished(3000)) p.kill();
      p.waitForFinished(3000);
    }
  }
};

class StartFont : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(m_dir.isValid());
    for (const char* d : {"home/config", "run", "cwd"}) ASSERT_TRUE(QDir(m_dir.path()).mkpath(d));
    QFile::setPermissions(m_dir.filePath("run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString xvfb = QStandardPaths::findExecutable("Xvfb");
    const QString wm = QStandardPaths::findExecutable("openbox");
    ASSERT_FALSE(xvfb.isEmpty()) << "Xvfb is missing (scripts/install-deps installs it)";
    ASSERT_FALSE(wm.isEmpty()) << "openbox is missing (scripts/install-deps installs it)";
    // A display of the test's own: Xvfb names its number on the given fd.
    m_x.p.start(xvfb, {"-displayfd", "1", "-screen", "0", "1366x768x24", "-nolisten", "tcp"});
    ASSERT_TRUE(m_x.p.waitForStarted(kWaitMs));
    QDeadlineTimer deadline(kWaitMs);
    QByteArray out;
    while (!out.contains('\n') && !deadline.hasExpired() && m_x.p.state() == QProcess::Running) {
      m_x.p.waitForReadyRead(100);
      out += m_x.p.readAllStandardOutput();
    }
    ASSERT_TRUE(out.contains('\n'))
        << "Xvfb named no display: " << m_x.p.readAllStandardError().toStdString();
    m_display = ":" + QString::fromLatin1(out.trimmed());
    // The window manager, ready once it runs its start-up command.
    const QString ready = m_dir.filePath("wm-ready");
    m_wm.p.setProcessEnvironment(env());
    m_wm.p.start(wm, {"--startup", "touch " + ready});
    ASSERT_TRUE(m_wm.p.waitForStarted(kWaitMs));
    while (!QFile::exists(ready) && !deadline.hasExpired()) QThread::msleep(50);
    ASSERT_TRUE(QFile::exists(ready)) << "openbox did not start";
  }

  QProcessEnvironment env() const {
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    const QString home = m_dir.filePath("home");
    e.insert("DISPLAY", m_display);
    e.insert("QT_QPA_PLATFORM", "xcb");
    e.insert("HOME", home);
    e.insert("XDG_CONFIG_HOME", home + "/config");
    e.insert("XDG_RUNTIME_DIR", m_dir.filePath("run"));
    e.insert("LANG", "C");
    e.insert("LC_ALL", "C");
    e.insert("LANGUAGE", "");
    return e;
  }

  // One start of the probe: its lines, step -> "size<TAB>bounds".
  QList<QByteArray> start() {
    Started probe;
    probe.p.setProcessEnvironment(env());
    probe.p.setWorkingDirectory(m_dir.filePath("cwd"));
    probe.p.start(FONT_PROBE, {});
    if (!probe.p.waitForStarted(kWaitMs) || !probe.p.waitForFinished(kWaitMs)) return {};
    EXPECT_EQ(probe.p.exitCode(), 0) << probe.p.readAllStandardError().toStdString();
    return probe.p.readAllStandardOutput().trimmed().split('\n');
  }

  QTemporaryDir m_dir;
  QString m_display;
  Started m_x, m_wm;
};

// "size<TAB>bounds" of a probe's line.
std::string valuesOf(const QByteArray& line) {
  return line.mid(line.indexOf('\t') + 1).toStdString();
}

TEST_F(StartFont, TheSameAtEveryStartAndAfterEverySwitch) {
  const QList<QByteArray> first = start();
  ASSERT_EQ(first.size(), 4) << first.join('\n').toStdString();
  EXPECT_TRUE(first[1].startsWith("framed\t")) << "the window manager framed the window";
  // 480 x 0.0249 x 841 / 745: the start height on this screen.
  EXPECT_NEAR(first[0].split('\t').value(1).toDouble(), 480 * 0.0249 * 841 / (768 - 23), 1e-9);
  for (const QByteArray& line : first)
    EXPECT_EQ(valuesOf(line), valuesOf(first[0])) << line.toStdString();
  for (int n = 2; n <= 3; ++n) {
    SCOPED_TRACE(n);
    const QList<QByteArray> again = start();
    ASSERT_EQ(again.size(), 4) << again.join('\n').toStdString();
    for (int i = 0; i < 4; ++i)
      EXPECT_EQ(valuesOf(again[i]), valuesOf(first[i]))
          << "start " << n << ", " << first[i].split('\t')[0].toStdString();
  }
}

}  // namespace
