#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <chrono>
#include <functional>
#include <optional>
#include <variant>

class QObject;
class QWindow;

// Window and system helpers: what the window kit and the runtime do not offer
// directly. On Windows they call the system; elsewhere they map as the
// platform allows (see each function).
namespace kovrin {

// A handle of a top-level main window of a running instance; 0 = none.
// Off Windows the main window announces itself through a per-user local
// server named after its class and title, and the handle is a token for that
// announcement (with the top bit set).
quintptr FINDWINDOW(const QString& title, const QString& windowClass = QString());
// The hand-over calls on a found window. They take the handle of a window of
// this process (QWindow::winId(), QWidget::winId()) as well and then act on
// that window directly; an unknown handle does nothing.
void SETTOPWINDOW(quintptr handle);
void SETFOCUSWINDOW(quintptr handle);
void SHOWWINDOW(quintptr handle);  // shows and activates; a minimized window stays so
void SETACTIVEWINDOW(quintptr handle);
void SETFOREGROUNDWINDOW(quintptr handle);
// The window of this process with that handle; nullptr for any other.
QWindow* ownWindow(quintptr handle);
// The opacity of a window of this process, alpha 0 (clear) to 255 (opaque);
// values outside are taken as the nearest bound. A found window of another
// instance is left as it is.
void SETWTRANSPARENT(quintptr handle, int alpha);
// The module's wait window is the export progress window under another name:
// WAITWINDOW lives with the export (browser/export/export.h).
// The other side of FINDWINDOW: announces a main window under its title and
// class so that another instance finds it. Each hand-over call that arrives
// ("show", "activate", "top", "foreground", "focus") goes to onRequest. The
// announcement lasts as long as owner. False when a running instance holds it.
bool announceWindow(QObject* owner, const QString& title, const QString& windowClass,
                    std::function<void(const QString&)> onRequest);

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

// The system's version record: on Windows what GetVersionExA reports (the
// build only in its low 16 bits on platform 1). Elsewhere the platform id is
// 4 ("Unix") with no Windows version (0.0), the kernel's build count and its
// release text as the service pack, so every Windows test below is false.
struct WinVersionInfo {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  int platformId = 4;
  QString servicePack;
};
WinVersionInfo GETWINVERSIONINFO();
unsigned GETMAJORVERSION();
unsigned GETMINORVERSION();
int GETPLATFORMID();

// Version tests. Each is a function of a version record (and, where named,
// of the product name, edition or service-pack text of the version query);
// the overload without arguments asks this system.
bool ISWINNT(const WinVersionInfo& v);
bool ISWIN9X(const WinVersionInfo& v);
bool ISWIN95(const WinVersionInfo& v);
bool ISWIN98(const WinVersionInfo& v);
bool ISWINME(const WinVersionInfo& v);
bool ISWINNT351(const WinVersionInfo& v);
bool ISWINNT4(const WinVersionInfo& v);
bool ISWIN2K(const WinVersionInfo& v);
bool ISWINXP(const WinVersionInfo& v);
bool ISWIN2003(const WinVersionInfo& v);
bool ISWINVISTA(const WinVersionInfo& v);
bool ISWIN2KORLATER(const WinVersionInfo& v);
bool ISVISTAORLATER(const WinVersionInfo& v);
bool ISWIN10ORLATER(const WinVersionInfo& v);
bool ISWINXPORLATER(const WinVersionInfo& v);
bool ISWIN8ORLATER(const WinVersionInfo& v);
bool ISWIN8(const WinVersionInfo& v);
bool ISWIN81(const WinVersionInfo& v);
bool ISWIN7(const WinVersionInfo& v, const QString& versionString);
bool ISWIN10(const WinVersionInfo& v, const QString& versionString);
bool ISSERVER(const WinVersionInfo& v, const QString& versionString);
bool ISWINXPHOME(const WinVersionInfo& v, const QString& edition);
bool ISWINXPPRO(const WinVersionInfo& v, const QString& edition);
bool ISWINXPSP2(const WinVersionInfo& v, const QString& servicePackString);
bool ISWINXPSP3(const WinVersionInfo& v, const QString& servicePackString);
bool ISWINNT();
bool ISWIN9X();
bool ISWIN95();
bool ISWIN98();
bool ISWINME();
bool ISWINNT351();
bool ISWINNT4();
bool ISWIN2K();
bool ISWINXP();
bool ISWIN2003();
bool ISWINVISTA();
bool ISWIN2KORLATER();
bool ISVISTAORLATER();
bool ISWIN10ORLATER();
bool ISWINXPORLATER();
bool ISWIN8ORLATER();
bool ISWIN8();
bool ISWIN81();
bool ISWIN7();
bool ISWIN10();
bool ISSERVER();
bool ISWINXPHOME();
bool ISWINXPPRO();
bool ISWINXPSP2();
bool ISWINXPSP3();
bool ISMEDIACENTER();
// The edition of the version query ("Home Edition", "Professional", ...);
// empty off Windows.
QString windowsEdition();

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

// Resource modules. The program's own resources are its compiled-in Qt
// resources (":/<type>/<name or number>"). A resource library is, on Windows,
// a library with Windows resources, loaded with LoadLibraryExA; elsewhere a
// Qt binary resource file (rcc --binary), mapped under a root of its own
// while it is loaded. A module is a number: on Windows the HMODULE, elsewhere
// a number of its own for each load; 0 is none. Off Windows a number that is
// neither the program's module nor a loaded file holds no resources; a file
// whose structure does not fit its size, or that is no regular file, cannot
// be loaded; loads of one unchanged file share one copy of its bytes. Every
// module finds only its own resources.
quintptr programResourceModule();
// Loads a library into the next slot of a ring of 256, after freeing the
// library that the slot held, and returns its module; 0 when it cannot be
// loaded (the slot stays empty).
quintptr loadResourceLibrary(const QString& file);
void freeResourceLibraries();  // all 256 slots
// The current resource module; the program's own while none is set.
quintptr getResourceModule();
// A file name loads that library through the ring; a number is taken as a
// module. Both make it the current module and return getResourceModule().
quintptr setResourceModule(const QString& file);
quintptr setResourceModule(quintptr module);
// Frees every library of the ring; the program's own module is current again.
void resetResourceModule();

// A resource of the current module, by its type ("RCDATA" when empty) and
// its name or number. status: 0 found; -1 not found; -2 cannot be loaded (a
// folder of Qt resources); -3 cannot be locked or read whole.
using ResourceName = std::variant<QString, quint16>;
struct ModuleResource {
  int status = -1;
  QByteArray bytes;
};
ModuleResource moduleResource(const QString& type, const ResourceName& name);

// The clipboard as text in single bytes (the ANSI code page on Windows,
// windows-1252 elsewhere), up to the first zero byte. The whole helpers open
// the clipboard for this program, do their work and close it again.
QByteArray GETCLIPTEXT();  // empty when it holds no text or cannot be opened
bool SETCLIPTEXT(const QByteArray& text);
bool CLEARCLIP();
// Windows' clipboard calls. Only one owner has the clipboard open at a time;
// the data calls need it open. Off Windows the formats map onto what the
// clipboard holds: 1, 7, 13 and 16 to text, 2, 8 and 17 to an image, 15 to
// file names.
bool ISCLIPBOARDFORMATAVAILABLE(int format);
bool OPENCLIPBOARD(quintptr handle);
bool CLOSECLIPBOARD();
bool EMPTYCLIPBOARD();
QByteArray GETCLIPBOARDDATA();
int SETCLIPBOARDDATA(const QByteArray& text);  // always 0

// A tone on the default audio output, returning once it has been played. The
// duration counts in units of 2100 samples (1/21 s); the volume is taken as a
// signed 8-bit number. Without a frequency (or with NaN or an infinity) and
// without an audio device it does nothing.
void SOUND(std::optional<double> frequency, double duration = 1, int volume = 127,
           bool fade = true);
// The samples of that tone: 8 bits unsigned, 44,100 a second, around 127.
QByteArray toneSamples(double frequency, double duration, int volume, bool fade);
// Plays 8-bit unsigned mono samples at 44,100 a second on the default output
// and waits until they are played; false when no device could be opened.
bool playSamples(const QByteArray& samples);

}  // namespace kovrin
