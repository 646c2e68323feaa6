#pragma once

#include <QString>
#include <QtGlobal>
#include <functional>

class QObject;

// Window and system helpers: what the window kit and the runtime do not offer
// directly. On Windows they call the system; elsewhere they map as the
// platform allows (see each function).
namespace kovrin {

// A handle of a top-level main window of a running instance; 0 = none.
// Off Windows the main window announces itself through a per-user local
// server named after its class and title, and the handle is a token for that
// announcement.
quintptr FINDWINDOW(const QString& title, const QString& windowClass = QString());
void SETTOPWINDOW(quintptr handle);
void SETFOCUSWINDOW(quintptr handle);
// The hand-over calls of the window kit on a found window.
void SHOWWINDOW(quintptr handle);
void SETACTIVEWINDOW(quintptr handle);
void SETFOREGROUNDWINDOW(quintptr handle);
// The other side of FINDWINDOW: announces a main window under its title and
// class so that another instance finds it. Each hand-over call that arrives
// ("show", "activate", "top", "foreground", "focus") goes to onRequest. The
// announcement lasts as long as owner. False when a running instance holds it.
bool announceWindow(QObject* owner, const QString& title, const QString& windowClass,
                    std::function<void(const QString&)> onRequest);

// The Windows language id of the keyboard layout in use (1031 German, 1033
// English US, 2055 German Swiss, ...).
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
int servicePackNumber(const QString& servicePack, bool win2kOrLater);
bool ISWIN64BIT();
int GETCPUSPEED();
int cpuSpeedFromTicks(quint64 tickDifference);  // low 32 bits / 515500

}  // namespace kovrin
