#include "logbook/run.h"

namespace kovrin {

void PROCMGR() {}
void PROCSQLITEMGR() {}

}  // namespace kovrin
