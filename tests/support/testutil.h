#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace kovrin::test {

// The whole contents of a file; empty when it cannot be read.
QByteArray readFile(const QString& path);
// Writes bytes to a file, creating folders on the way; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
// The source tree's root, for fixtures under tests/.
QString sourceDir();

}  // namespace kovrin::test
