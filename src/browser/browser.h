#pragma once

namespace kovrin {

// 1 opens the logbook file with its associated program; 2 and 3 browse the
// manager table and the output table.
void EDITDB(int which);

}  // namespace kovrin
