#pragma once

#include <QFont>
#include <QString>

class QWidget;

namespace kovrin {

// Lays the main window out for its current size.
void MFORMRESIZE();
// Where a text of the main window would be covered by its neighbour or cut
// off by its own control, widens and moves the controls of its row just
// enough; leaves the window as it is where everything fits.
void fitTexts();
// Sets the default font of every window and control defined afterwards; an
// empty name means the system font. Updates APPFONTNAME and APPFONTSIZE.
void SETFONT(const QString& name, double size);

// The face that stands for the system's message font: the desktop's own,
// or where it names only a generic family ("Sans Serif"), Liberation Sans
// (Arial's metrics) when it is installed.
QString messageFontFamily(const QString& desktopFamily);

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
