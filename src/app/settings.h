#pragma once

namespace kovrin {

// The persisted settings under Software\Parsek\Kovrin.
void LOADSETTINGS();
void SAVESETTINGS();

}  // namespace kovrin
