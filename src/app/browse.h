#pragma once

// The main window's way into the table browser.

#include "browser/context.h"

namespace kovrin {

// What the browser reads, taken from the application state; the browser
// writes its sort state into `sort`.
BrowserContext browserContext(BrowseSort* sort);

// 1 opens the logbook file with its associated program; 2 and 3 browse the
// manager table and the output table. Returns when the window has closed;
// the sort state the window leaves goes into the application state.
bool EDITDB(int which);

}  // namespace kovrin
