#include "logbook/backup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>

#include "common/fspath.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

namespace kovrin {

namespace {
DiskRecorder g_recorder;
}  // namespace

void setDiskRecorder(DiskRecorder recorder) {
  g_recorder = std::move(recorder);
}

void recordDiskEvent(DiskEvent e, const QString& path) {
  if (g_recorder) g_recorder(e, path);
}

void handToDisk(int fd, std::int64_t offset, std::int64_t length) {
#ifdef Q_OS_LINUX
  if (fd >= 0 && length > 0) ::sync_file_range(fd, offset, length, SYNC_FILE_RANGE_WRITE);
#else
  (void)fd;
  (void)offset;
  (void)length;
#endif
}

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

void copyModificationTime(const QString& from, const QString& to) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(fsPath(from), ec);
  if (!ec) std::filesystem::last_write_time(fsPath(to), time, ec);
}

QString backupFile(const QString& backupDir, const QString& filePath, int cut, const QString& ext) {
  const QFileInfo src(filePath);
  if (filePath.isEmpty() || !src.isFile()) return {};
  const QString target = backupName(backupDir, filePath, cut, ext, QDateTime::currentDateTime());
  if (QFileInfo::exists(target)) return {};  // never over, nor away with, a file not ours
  if (!QFile::copy(filePath, target)) {
    // A full disk can leave part of a copy behind; it is ours to remove.
    if (QFileInfo(target).size() != src.size()) QFile::remove(target);
    return {};
  }
  copyModificationTime(filePath, target);
  // A copy still in the page cache is no backup when the power goes.
  if (!syncFile(target)) return {};
  return target;
}

bool backupOutputs(const QString& backupDir, const QString& outFile, const QString& csvFile) {
  bool ok = true;
  bool copied = false;
  for (const auto& [file, ext] :
       {std::pair{outFile, QStringLiteral(".dbf")}, std::pair{csvFile, QStringLiteral(".csv")}}) {
    if (!QFileInfo(file).isFile()) continue;
    if (backupFile(backupDir, file, 4, ext).isEmpty())
      ok = false;
    else
      copied = true;
  }
  // With nothing copied there is no entry to flush, and maybe no folder.
  return (!copied || syncFolder(backupDir)) && ok;
}

bool syncFile(const QString& path) {
#ifdef Q_OS_WIN
  auto openForFlush = [&path] {
    return CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()),
                       GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
  };
  HANDLE h = openForFlush();
  if (h == INVALID_HANDLE_VALUE) {
    // A read-only copy cannot be opened for writing; make it writable a moment.
    QFile f(path);
    const QFile::Permissions p = f.permissions();
    if (!f.setPermissions(p | QFile::WriteOwner)) return false;
    h = openForFlush();
    f.setPermissions(p);
    if (h == INVALID_HANDLE_VALUE) return false;
  }
  const bool ok = FlushFileBuffers(h);
  CloseHandle(h);
  if (ok) recordDiskEvent(DiskEvent::FileFlushed, path);
  return ok;
#else
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (ok) recordDiskEvent(DiskEvent::FileFlushed, path);
  return ok;
#endif
}

bool syncFolder(const QString& path) {
#ifdef Q_OS_WIN
  // NTFS keeps its folder entries in its journal; there is nothing to flush.
  const bool isDir = QFileInfo(path).isDir();
  if (isDir) recordDiskEvent(DiskEvent::FolderFlushed, path);
  return isDir;
#else
  const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0;
  ::close(fd);
  if (ok) recordDiskEvent(DiskEvent::FolderFlushed, path);
  return ok;
#endif
}

}  // namespace kovrin
