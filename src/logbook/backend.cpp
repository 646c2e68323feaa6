/*
 * Finds the MySQL client library file by trying each of the platform's file names in the current
 * folder and then in the system library folders. A test can replace this search with its own
 * finder, held in a function-local static.
 */
#include "logbook/backend.h"

#include <QDir>
#include <QFileInfo>

namespace kovrin {

namespace {

std::function<QString()>& finderOverride() {
  static std::function<QString()> f;
  return f;
}

QStringList libraryNames() {
#ifdef Q_OS_WIN
  return {QStringLiteral("libmysql.dll")};
#else
  // Both names are tried, in this order, in each folder before the search moves to the next
  // folder.
  return {QStringLiteral("libmariadb.so.3"), QStringLiteral("libmysqlclient.so.21")};
#endif
}

QStringList systemLibraryFolders() {
#ifdef Q_OS_WIN
  return {QStringLiteral("c:\\Windows"), QStringLiteral("c:\\Windows\\System32"),
          QStringLiteral("c:\\Windows\\SysWOW64")};
#else
  QStringList folders{QStringLiteral("/usr/local/lib")};
#if defined(__x86_64__)
  const QString triple = QStringLiteral("x86_64-linux-gnu");
#elif defined(__aarch64__)
  const QString triple = QStringLiteral("aarch64-linux-gnu");
#elif defined(__i386__)
  const QString triple = QStringLiteral("i386-linux-gnu");
#elif defined(__arm__)
  const QString triple = QStringLiteral("arm-linux-gnueabihf");
#else
  const QString triple;
#endif
  // The multiarch folders are added only for the listed CPU types; others get just the generic
  // folders.
  if (!triple.isEmpty()) {
    folders << QStringLiteral("/usr/lib/") + triple << QStringLiteral("/lib/") + triple;
  }
  folders << QStringLiteral("/usr/lib64") << QStringLiteral("/lib64") << QStringLiteral("/usr/lib")
          << QStringLiteral("/lib");
  return folders;
#endif
}

QString searchLibrary() {
  // The current folder first, for every name, as the loader will look.
  QStringList folders{QDir::currentPath()};
  folders << systemLibraryFolders();
  for (const QString& folder : folders) {
    for (const QString& name : libraryNames()) {
      const QString path = QDir(folder).filePath(name);
      // Only a regular file counts, and its path is returned with the system's separators.
      if (QFileInfo(path).isFile()) return QDir::toNativeSeparators(path);
    }
  }
  return {};
}

}  // namespace

QString findMySqlClientLibrary() {
  // An empty function tests false, so the built-in search runs.
  return finderOverride() ? finderOverride()() : searchLibrary();
}

void setMySqlClientLibraryFinder(std::function<QString()> finder) {
  finderOverride() = std::move(finder);
}

}  // namespace kovrin
