#include "logbook/runfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>
#include <cstdint>
#include <filesystem>
#include <string>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

#include "common/bytes.h"
#include "logbook/output.h"
#include "logbook/records.h"
#include "logbook/routes.h"
#include "logbook/samefile.h"

namespace kovrin {

namespace {

// The sorted copy must reach the output path by a rename, which works only
// within one file system.
bool sameFileSystem(const QString& dirA, const QString& dirB) {
#ifdef Q_OS_WIN
  const QStorageInfo a(dirA);
  const QStorageInfo b(dirB);
  return a.isValid() && b.isValid() && a.rootPath() == b.rootPath();
#else
  // The device number answers this even where the mount table is not the
  // process's own (a chroot, a container).
  struct stat sa, sb;
  return ::stat(QFile::encodeName(dirA).constData(), &sa) == 0 &&
         ::stat(QFile::encodeName(dirB).constData(), &sb) == 0 && sa.st_dev == sb.st_dev;
#endif
}

// Where the sorted copy is written: "tmp.dbf" in the working folder, or a new
// file next to the output table when that name is one of the inputs or lies
// on another file system than the output table.
QString sortedCopyPath(const QString& appDir, const QString& outFile, const QStringList& inputs) {
  const QString outDir = QFileInfo(outFile).absolutePath();
  const QString usual = appDir + QDir::separator() + QStringLiteral("tmp.dbf");
  if (sameFileSystem(appDir, outDir) && !sameFileAsAny(usual, inputs)) return usual;
  return freshFileBeside(outFile, QStringLiteral("kovrin_sort_XXXXXX.dbf"));
}

}  // namespace

QString freshFileBeside(const QString& outFile, const QString& pattern) {
  QTemporaryFile t(QFileInfo(outFile).absolutePath() + QLatin1Char('/') + pattern);
  t.setAutoRemove(false);
  if (!t.open()) return {};
  const QString name = t.fileName();
  t.close();
  return name;
}

bool cleanAndSort(dbf::Table& qsl, const QString& outFile, const QString& appDir,
                  const QString& indexFile, const QStringList& inputs) {
  constexpr int routePos = outcol::QslVia + 1;
  constexpr int callPos = outcol::Callsign + 1;
  const std::uint32_t n = qsl.recCount();
  for (std::uint32_t r = 1; r <= n; ++r) {
    qsl.goTo(r);
    const std::string field = qsl.fieldGet(routePos);
    if (trimBoth(field).empty()) continue;
    std::string cleaned = cleanRoute(field);
    cleaned.resize(field.size(), ' ');
    if (cleaned != field) qsl.fieldPut(routePos, cleaned);
  }

  const dbf::KeyFunction key = [](const dbf::Record& rec) {
    return sortKey(rec.field(routePos), rec.field(callPos));
  };
  bool ok = buildIndex(qsl, indexFile, "qslsort", key);
  const QString copy = ok ? sortedCopyPath(appDir, outFile, inputs) : QString();
  ok = ok && !copy.isEmpty() && qsl.copyTo(fsPath(copy));
  ok = qsl.close() && ok;
  QFile::remove(indexFile);
  if (ok) {
    std::error_code ec;
    std::filesystem::rename(fsPath(copy), fsPath(outFile), ec);
    ok = !ec;
  }
  if (!ok && !copy.isEmpty()) QFile::remove(copy);
  return ok;
}

}  // namespace kovrin
