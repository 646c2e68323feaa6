#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace kovrin {

// Lays the main window out for its current size.
void MFORMRESIZE();
// Sets the default font of every window and control defined afterwards; an
// empty name means the system font. Updates APPFONTNAME and APPFONTSIZE.
void SETFONT(const QString& name, double size);

// The application font (APPFONTNAME at APPFONTSIZE), at the whole part of
// the size, as the window kit creates it.
QFont appFont(bool bold = false);

// Gives a window an outer size (frame and caption included), keeping its
// position; the bounds themselves are windowBounds/setWindowBounds.
void setWindowSize(QWidget* w, int outerWidth, int outerHeight);

// The smallest outer size of the main window.
inline constexpr int MinFormWidth = 460;
inline constexpr int MinFormHeight = 350;

}  // namespace kovrin
