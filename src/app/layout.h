#pragma once

#include <QString>

namespace kovrin {

// Lays the main window out for its current size.
void MFORMRESIZE();
// Sets the default font of every window and control defined afterwards; an
// empty name means the system font. Updates APPFONTNAME and APPFONTSIZE.
void SETFONT(const QString& name, double size);

}  // namespace kovrin
