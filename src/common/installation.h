#pragma once

#include <QString>

namespace kovrin {

// Settings of the installation, not of the user: a read-only INI file
// "Kovrin.ini" beside the program, group [Installation]. A value that is
// missing or empty gives the built-in default, so the program runs without
// the file.
//   StoredPasswordKey  the key of the stored MySQL password form
//   FeedbackAddress    the address of the feedback mail
QString installationSetting(const QString& name, const QString& builtInDefault);

// The file read; tests point it elsewhere, an empty path restores the default.
QString installationFile();
void setInstallationFile(const QString& path);

}  // namespace kovrin
