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

}  // namespace kovrin
