#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

// GUI tests: one QApplication for the process, on the offscreen platform
// unless the environment names another (test discovery runs without the
// test environment).
//
// ctest runs the cases as parallel processes; each gets a home, config and
// runtime and temporary folder of its own, so no two share a settings file
// or the single-instance socket, none touches the real user's, and what the
// office started by a test leaves in its temporary folder goes with it.
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home(QDir::tempPath() + QStringLiteral("/kovrin-test-XXXXXX"));
  if (home.isValid()) {
    const QByteArray h = home.path().toLocal8Bit();
    QDir(home.path()).mkpath(QStringLiteral("config"));
    QDir(home.path()).mkpath(QStringLiteral("runtime"));
    QDir(home.path()).mkpath(QStringLiteral("tmp"));
    QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("HOME", h);
    qputenv("XDG_CONFIG_HOME", h + "/config");
    qputenv("XDG_RUNTIME_DIR", h + "/runtime");
    qputenv("TMPDIR", h + "/tmp");
  }
  int rc;
  {
    QApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    rc = RUN_ALL_TESTS();
  }
  return rc;
}
