/*
 * Reads installation settings from an INI file: the path given to setInstallationFile, or else
 * Kovrin.ini beside the program.
 */
#include "common/installation.h"

#include <QCoreApplication>
#include <QDir>
#include <QSettings>

namespace kovrin {

namespace {
QString& overridePath() {
  static QString p;
  return p;
}
}  // namespace

QString installationFile() {
  if (!overridePath().isEmpty()) return overridePath();
  // Beside the program; without a running application, in the current folder.
  const QString dir =
      QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QDir::currentPath();
  return QDir(dir).filePath(QStringLiteral("Kovrin.ini"));
}

void setInstallationFile(const QString& path) {
  overridePath() = path;
}

QString installationSetting(const QString& name, const QString& builtInDefault) {
  // A fresh QSettings is made on every call, so the file is read anew each time. A missing key
  // gives an empty string and therefore the default.
  QSettings s(installationFile(), QSettings::IniFormat);
  const QString v = s.value(QStringLiteral("Installation/") + name).toString();
  return v.isEmpty() ? builtInDefault : v;
}

}  // namespace kovrin
