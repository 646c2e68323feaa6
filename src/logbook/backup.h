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

// Copies the file to its backup name, stamped now; the copy keeps the
// source's time of last change. Nothing happens when the file does not exist.
// Returns the copy's path, or the empty text when nothing was copied.
QString backupFile(const QString& backupDir, const QString& filePath, int cut, const QString& ext);

}  // namespace kovrin
