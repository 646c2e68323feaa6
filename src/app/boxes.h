#pragma once

#include <QString>

namespace kovrin {

// A box title: "Kovrin - " and the text of a key ("msgerror", "msgwarn").
QString boxTitle(const char* key);

// The stop box of an error and the exclamation box of a warning, each with
// its title; through the window kit.
void errorBox(const QString& text);
void warningBox(const QString& text);

}  // namespace kovrin
