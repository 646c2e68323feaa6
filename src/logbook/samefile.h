#pragma once

#include <QString>
#include <QStringList>

namespace kovrin {

// Whether two paths name one file: the same device and inode (on Windows the
// same volume and file index), so "./", "..", symbolic and hard links are
// seen through. A path whose file does not exist yet is compared by its
// resolved form (links of its folder followed). Equal text is always the
// same file; an empty path is never the same as anything.
bool sameFile(const QString& a, const QString& b);
// Whether the path is the same file as any of the others.
bool sameFileAsAny(const QString& path, const QStringList& others);

}  // namespace kovrin
