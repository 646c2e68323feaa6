/*
 * Defines the two spreadsheet export entry points that the header declares.
 */
#include "browser/exportcalls.h"

namespace kovrin {

void EXTOEXCEL(TMyBrowse&, const QString&) {}
void EXTOOPENOFFICE(TMyBrowse&, const QString&) {}

}  // namespace kovrin
