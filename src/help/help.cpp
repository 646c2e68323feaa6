#include "help/help.h"

namespace kovrin {

void SHOWHELP() {}
void SHOWABOUT() {}
void SENDAUTHMAIL() {}

}  // namespace kovrin
