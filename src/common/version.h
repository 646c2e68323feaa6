#pragma once

#include <QString>

namespace kovrin {

// The program's version, as the about box, the settings and the error log
// write it.
inline const QString AppVersion = QStringLiteral("1.4.1.0");

}  // namespace kovrin
