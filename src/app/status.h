#pragma once

namespace kovrin {

// The status state of the main window and the enabling that goes with it.
void SETSTATUS(int n);
bool InputsReady();

// The progress meter of the update run.
void SHOWPBAR();
void UPDPBAR(double n, double t);
void CLOSEPBAR();

}  // namespace kovrin
