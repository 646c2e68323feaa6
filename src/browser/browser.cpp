#include "browser/browser.h"

namespace kovrin {

void EDITDB(int) {}

}  // namespace kovrin
