// The stored password's key as a setting of the installation (Qt's settings
// file); the cipher itself is tested without Qt in cipher_test.cpp.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/installation.h"
#include "logbook/cipher.h"

namespace kovrin {
namespace {

TEST(StoredPassword, KeyComesFromTheInstallationFile) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString ini = QDir(dir.path()).filePath("Kovrin.ini");
  setInstallationFile(ini);
  // Without the file: the built-in default.
  EXPECT_EQ(storedPasswordKey(), kStoredPasswordKeyDefault);
  EXPECT_EQ(storePassword("secret"), "XAdPQyMG");

  QFile f(ini);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("[Installation]\nStoredPasswordKey=site-key-42\n");
  f.close();
  EXPECT_EQ(storedPasswordKey(), "site-key-42");
  const std::string stored = storePassword("secret");
  EXPECT_EQ(stored, storePassword("secret", "site-key-42"));
  EXPECT_EQ(readStoredPassword(stored), "secret");

  // An empty value falls back to the default; an empty key never reaches
  // the cipher.
  ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write("[Installation]\nStoredPasswordKey=\n");
  f.close();
  EXPECT_EQ(storedPasswordKey(), kStoredPasswordKeyDefault);
  setInstallationFile(QString());
}

}  // namespace
}  // namespace kovrin
