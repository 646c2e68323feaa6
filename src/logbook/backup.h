#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <functional>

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

// Copies the previous output table and CSV file, each where it exists, to
// their backup names and flushes the folder when it copied one. False when
// one that exists could not be copied.
bool backupOutputs(const QString& backupDir, const QString& outFile, const QString& csvFile);

// Sets a file's time of last change to that of another; by path, so that a
// read-only file gets it too.
void copyModificationTime(const QString& from, const QString& to);

// Flushes a file's content, or a folder's entries, to the disk; false when
// it cannot be opened or the flush fails.
bool syncFile(const QString& path);
bool syncFolder(const QString& path);

// Hands the bytes just written at [offset, offset + length) of an open file
// to the disk without waiting for them, so that a later flush of another
// file (a commit of the logbook) does not find them still to be written.
// Does nothing where the system has no such call.
void handToDisk(int fd, std::int64_t offset, std::int64_t length);

// What reached the disk, in the order it did: tests install a recorder to
// see that the backups are on the disk before the logbook's first change.
enum class DiskEvent { FileFlushed, FolderFlushed, Committed };
using DiskRecorder = std::function<void(DiskEvent, const QString& path)>;
// Installs the recorder (an empty one removes it).
void setDiskRecorder(DiskRecorder recorder);
void recordDiskEvent(DiskEvent e, const QString& path);

}  // namespace kovrin
