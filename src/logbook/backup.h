#pragma once

#include <QDateTime>
#include <QString>

namespace kovrin {

// The 18-character stamp of a backup copy: YYYYMMDDHHMMSS.fff, local time.
QString backupStamp(const QDateTime& t);

// The backup name of a file: the backup folder + separator + the file's name
// without its last `cut` characters + "_" + the stamp + `ext`. The file's
// name is the text after the path's last separator (empty when it has none).
QString backupName(const QString& backupDir, const QString& filePath, int cut, const QString& ext,
                   const QDateTime& stamp);

// Copies the file to its backup name, stamped now, and flushes the copy to
// disk; the copy keeps the source's time of last change. Nothing happens when
// the file does not exist. Returns the copy's path, or the empty text when
// nothing was copied (a copy that failed half way is removed).
QString backupFile(const QString& backupDir, const QString& filePath, int cut, const QString& ext);

// Sets a file's time of last change to that of another; by path, so that a
// read-only file gets it too.
void copyModificationTime(const QString& from, const QString& to);

// Flushes a file's content, or a folder's entries, to the disk; false when
// it cannot be opened or the flush fails.
bool syncFile(const QString& path);
bool syncFolder(const QString& path);

}  // namespace kovrin
