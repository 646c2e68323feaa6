#pragma once

#include <QStringList>

namespace kovrin {

// The persisted settings under Software\Parsek\Kovrin: the registry of the
// current user on Windows, ~/.config/Parsek/Kovrin.conf elsewhere, a file
// that only its owner may read (mode 0600, or stricter where it was).
void LOADSETTINGS();
void SAVESETTINGS();

// SAVESETTINGS, telling which values it wrote, in writing order; a value
// whose stored text is already the same is not written.
QStringList saveSettings();

// The names of the stored values, in writing order.
const QStringList& settingNames();

}  // namespace kovrin
