#include "logbook/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "common/fspath.h"

namespace kovrin {

QString backupStamp(const QDateTime& t) {
  return t.toString(QStringLiteral("yyyyMMddHHmmss.zzz"));
}

QString backupName(const QString& backupDir, const QString& filePath, int cut, const QString& ext,
                   const QDateTime& stamp) {
  qsizetype sep = filePath.lastIndexOf(QLatin1Char('/'));
#ifdef Q_OS_WIN
  sep = qMax(sep, filePath.lastIndexOf(QLatin1Char('\\')));
#endif
  const QString name = sep < 0 ? QString() : filePath.mid(sep + 1);
  const QString stem = name.left(qMax<qsizetype>(0, name.size() - cut));
  return backupDir + QDir::separator() + stem + QLatin1Char('_') + backupStamp(stamp) + ext;
}

QString backupFile(const QString& backupDir, const QString& filePath, int cut, const QString& ext) {
  const QFileInfo src(filePath);
  if (filePath.isEmpty() || !src.isFile()) return {};
  const QString target = backupName(backupDir, filePath, cut, ext, QDateTime::currentDateTime());
  if (!QFile::copy(filePath, target)) return {};
  // A read-only source gives a read-only copy, so the time is set by path,
  // not through an opened file.
  std::error_code ec;
  const auto from = fsPath(filePath);
  const auto to = fsPath(target);
  const auto time = std::filesystem::last_write_time(from, ec);
  if (!ec) std::filesystem::last_write_time(to, time, ec);
  return target;
}

}  // namespace kovrin
