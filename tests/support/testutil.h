#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

#include "support/qttest.h"

namespace kovrin::test {

// Writes bytes to a file, creating folders on the way; false on failure.
bool writeFile(const QString& path, const QByteArray& bytes);
// The source tree's root, for fixtures under tests/.
QString sourceDir();

}  // namespace kovrin::test
