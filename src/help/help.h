#pragma once

namespace kovrin {

void SHOWHELP();
void SHOWABOUT();
void SENDAUTHMAIL();

}  // namespace kovrin
