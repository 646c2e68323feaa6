/*
 * Checks that installation settings are read from the INI file named by setInstallationFile, that
 * a missing file, unknown key or empty value gives the caller's default, and that an empty path
 * brings back a file named Kovrin.ini.
 */
#include "common/installation.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using namespace kovrin;

TEST(Installation, ValuesFromTheFileElseTheBuiltInDefault) {
  QTemporaryDir dir;
  const QString ini = dir.filePath("Kovrin.ini");
  setInstallationFile(ini);
  // No file at all: the defaults.
  EXPECT_EQ(installationSetting("FeedbackAddress", "a@b"), "a@b");

  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // CRLF line ends and a key with an empty value, which must still read as absent.
  f.write("[Installation]\r\nFeedbackAddress=qsl@example.org\r\nStoredPasswordKey=\r\n");
  f.close();
  EXPECT_EQ(installationSetting("FeedbackAddress", "a@b"), "qsl@example.org");
  EXPECT_EQ(installationSetting("StoredPasswordKey", "dflt"), "dflt");  // empty: default
  EXPECT_EQ(installationSetting("Unknown", "x"), "x");

  setInstallationFile({});
  EXPECT_TRUE(installationFile().endsWith("Kovrin.ini"));
}
