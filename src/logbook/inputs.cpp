#include "logbook/inputs.h"

namespace kovrin {

void SETSQLFILE(bool) {}
bool CHECKSQLFILE(const QString&) { return false; }
void SETMGRFILE(bool) {}
bool CHECKMGRFILE(const QString&) { return false; }
void SETOUTFILE(bool) {}
bool CHECKOUTFILE(const QString&) { return false; }
bool CHECKDATERANGE() { return true; }
void SETOPCALL(const QString&) {}

}  // namespace kovrin
