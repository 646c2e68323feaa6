/*
 * FINDWINDOW always returns 0 (no window), the hand-over calls do nothing, and both language
 * lookups return 1033 for any input.
 */
#include "app/ohgwb/ohgwb.h"

namespace kovrin {

quintptr FINDWINDOW(const QString&, const QString&) { return 0; }
void SETTOPWINDOW(quintptr) {}
void SETFOCUSWINDOW(quintptr) {}
void SHOWWINDOW(quintptr) {}
void SETACTIVEWINDOW(quintptr) {}
void SETFOREGROUNDWINDOW(quintptr) {}
int GETKEYBOARDMODE() { return 1033; }
int languageIdForLocale(const QString&) { return 1033; }

}  // namespace kovrin
