#pragma once

#include "app/appstate.h"

namespace kovrin {

// The status state of the main window and the enabling that goes with it.
void SETSTATUS(StatusState n);

// When every input is ready: the ready state and the focus on Run; true
// then. Otherwise nothing changes.
bool focusRunIfReady();

// The progress meter of the update run.
void SHOWPBAR();
void UPDPBAR(double n, double t);
void CLOSEPBAR();

}  // namespace kovrin
