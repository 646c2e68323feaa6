#pragma once

// The texts of the browser's boxes.

#include <QString>
#include <string>

#include "i18n/lang.h"

namespace kovrin {

inline QString errorTitle() {
  return QStringLiteral("Kovrin - ") + T("msgerror");
}

// The table library's texts are UTF-8.
inline QString libraryText(const std::string& s) {
  return QString::fromUtf8(s.data(), qsizetype(s.size()));
}

// A box of the browser: its text in the language in force, then the reason
// the table library gave (its own words) on the next line.
inline QString boxText(const char* key, const QString& reason) {
  return T(key) + QStringLiteral("\r\n") + reason;
}
inline QString boxText(const char* key, const std::string& libraryReason) {
  return boxText(key, libraryText(libraryReason));
}

}  // namespace kovrin
