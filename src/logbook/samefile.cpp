#include "logbook/samefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

namespace kovrin {

namespace {

struct FileId {
  bool valid = false;
  unsigned long long device = 0;
  unsigned long long index = 0;
};

FileId fileId(const QString& path) {
  FileId id;
#ifdef Q_OS_WIN
  const HANDLE h = CreateFileW(reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(path).utf16()), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
  if (h == INVALID_HANDLE_VALUE) return id;
  BY_HANDLE_FILE_INFORMATION info;
  if (GetFileInformationByHandle(h, &info)) {
    id.valid = true;
    id.device = info.dwVolumeSerialNumber;
    id.index = (static_cast<unsigned long long>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
  }
  CloseHandle(h);
#else
  struct stat st;
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    id.valid = true;
    id.device = static_cast<unsigned long long>(st.st_dev);
    id.index = static_cast<unsigned long long>(st.st_ino);
  }
#endif
  return id;
}

// The path with its folder's links followed, for a file that is not there:
// the folder exists or not, the name is kept as written.
QString resolved(const QString& path) {
  const QFileInfo info(path);
  const QString dir = info.absolutePath();
  const QString canonicalDir = QFileInfo(dir).canonicalFilePath();
  return QDir::cleanPath((canonicalDir.isEmpty() ? dir : canonicalDir) + QLatin1Char('/') +
                         info.fileName());
}

}  // namespace

bool sameFile(const QString& a, const QString& b) {
  if (a.isEmpty() || b.isEmpty()) return false;
  if (a == b) return true;
  const FileId ia = fileId(a);
  const FileId ib = fileId(b);
  if (ia.valid && ib.valid) return ia.device == ib.device && ia.index == ib.index;
  if (ia.valid != ib.valid) return false;  // one is there, the other is not
  // Neither exists yet: where they would be created.
  const QString ra = resolved(a);
  const QString rb = resolved(b);
#ifdef Q_OS_WIN
  return ra.compare(rb, Qt::CaseInsensitive) == 0;
#else
  return ra == rb;
#endif
}

bool sameFileAsAny(const QString& path, const QStringList& others) {
  for (const QString& o : others)
    if (sameFile(path, o)) return true;
  return false;
}

}  // namespace kovrin
