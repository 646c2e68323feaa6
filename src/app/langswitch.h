#pragma once

#include <QString>
#include <QVariant>

namespace kovrin {

// Selects a language by id (number) or code (text) and relabels the main
// window; returns the code in force, which APPLANG then holds.
QString CHANGELANG(const QVariant& language);

}  // namespace kovrin
