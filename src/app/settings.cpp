#include "app/settings.h"

namespace kovrin {

// The settings store comes with its own change; until then nothing is read
// or written.
void LOADSETTINGS() {}
void SAVESETTINGS() {}

}  // namespace kovrin
