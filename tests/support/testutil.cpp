/*
 * Test file helpers: writing a file after creating its folders, and the source root fixed at build
 * time by KOVRIN_SOURCE_DIR.
 */
#include "support/testutil.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kovrin::test {

bool writeFile(const QString& path, const QByteArray& bytes) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  // A short write counts as failure, since write returns the number of bytes written or -1.
  return f.write(bytes) == bytes.size();
}

QString sourceDir() {
  return QStringLiteral(KOVRIN_SOURCE_DIR);
}

}  // namespace kovrin::test
