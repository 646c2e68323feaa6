#pragma once

#include <QString>
#include <QtGlobal>
#include <chrono>

#include "platform/winversion.h"

// Facts of the system the program runs on: its language for the platform's
// own texts, the keyboard layout, and what the about box shows.
namespace kovrin {

// The platform's own texts (the buttons of the boxes, the file dialogs) in
// the system's language, as Windows gives its own: Qt's translations for the
// system's locale, installed once on the application object, before any box
// can appear. The program's language switch leaves them alone. False when
// there is no application object or no translation for that language
// (English stays).
bool installSystemTranslations();

// The Windows language id of the keyboard layout in use (1031 German, 1033
// English US, 2055 German Swiss, ...): on Windows that of the thread that
// owns the foreground window; elsewhere that of the input method, or of the
// system's locale when the input method tells none.
int GETKEYBOARDMODE();
// Windows language id for a locale name such as "de_DE"; 1033 when unknown.
int languageIdForLocale(const QString& localeName);

// System facts for the about box.
QString GETPLATFORMSTRING();
QString platformName(int platformId);  // by the Windows platform ids
int GETBUILDNUMBER();
QString GETWINVERSIONSTRING();
QString GETSERVICEPACKSTRING();
int GETSERVICEPACKNT();
int GETSERVICEPACKNT(const WinVersionInfo& v, const QString& servicePackString);
int servicePackNumber(const QString& servicePack, bool win2kOrLater);
// True when this process is a 32-bit one on 64-bit Windows (WOW64): asks
// IsWow64Process, looked up in kernel32 at each call. False where that does
// not exist, for a 64-bit process, and on every other system.
bool ISWOW64();
bool ISWIN64BIT();  // ISWOW64()
// Whether the system is a 64-bit one, whatever this process is: a 64-bit
// process runs on nothing else; a 32-bit one asks ISWIN64BIT on Windows and
// the processor's architecture elsewhere.
bool systemIs64Bit();
int GETCPUSPEED();
// Windows: the low 32 bits / 515500, for Sleep(500), which runs long.
int cpuSpeedFromTicks(quint64 tickDifference);
// Where the sleep is exact: the ticks per microsecond of the time slept.
int cpuSpeedFromTicks(quint64 tickDifference, std::chrono::nanoseconds slept);

}  // namespace kovrin
