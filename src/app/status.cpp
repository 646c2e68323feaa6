#include "app/status.h"

namespace kovrin {

void SETSTATUS(int) {}
bool InputsReady() { return false; }
void SHOWPBAR() {}
void UPDPBAR(double, double) {}
void CLOSEPBAR() {}

}  // namespace kovrin
