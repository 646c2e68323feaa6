#include "app/mainproc.h"

#include <QDir>
#include <QGuiApplication>
#include <QScreen>

#include "app/appstate.h"
#include "app/boxes.h"
#include "app/errorhandler.h"
#include "app/langswitch.h"
#include "app/layout.h"
#include "app/mform.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/mysqlclient.h"
#include "platform/instance.h"
#include "platform/sysinfo.h"

// Version-control marks that the program file carries; nothing reads or
// shows them. External linkage and "used" keep them through the linker.
#if defined(__GNUC__)
#define KOVRIN_KEEP [[gnu::used]]
#else
#define KOVRIN_KEEP
#endif
extern const char kovrinRevisionMark[];
extern const char kovrinNameMark[];
KOVRIN_KEEP const char kovrinRevisionMark[] = "$Revision: 1.4.1.0 $";
KOVRIN_KEEP const char kovrinNameMark[] = "$Name: Import tool for QSL-Manager callsigns $";

namespace kovrin {

void measureScreen(const QRect& availableGeometry) {
  AppState& a = app();
  a.SCRWIDTH = availableGeometry.width();
  a.SCRHEIGHT = qMax(1, availableGeometry.height() - kCaptionBarHeight);
  a.SCRCORR = 841.0 / a.SCRHEIGHT;
}

HelpContext helpContextOf(const AppState& a) {
  HelpContext c;
  c.appDir = a.APPDIR;
  c.language = a.APPLANG;
  c.screenWidth = a.SCRWIDTH;
  c.screenHeight = a.SCRHEIGHT;
  c.screenCorr = a.SCRCORR;
  c.useMySql = a.USEMYSQL;
  c.mySqlConnected = a.OSERVER != nullptr;
  c.parent = mForm();
  return c;
}

namespace {

// What help reads of the program's state; the about box asks the system
// helpers itself.
HelpServices appHelpServices() {
  HelpServices s;
  s.context = [] { return helpContextOf(app()); };
  s.mysqlServerVersion = []() -> std::optional<unsigned long> {
    if (!app().OSERVER) return std::nullopt;
    return app().OSERVER->serverVersionNumber();
  };
  s.reapplyAppFont = [] { SETFONT(app().APPFONTNAME, app().APPFONTSIZE); };
  return s;
}

}  // namespace

void startUp() {
  // The boxes' buttons and the file dialogs in the system's language from
  // the first box on, whatever language the program shows.
  installSystemTranslations();
  resetAppState();
  // The one language table, filled below; its file warnings come as boxes
  // like every other warning.
  lang().setWarningHandler(
      [](const QString& text, const QString& title) { kit::msgExclamation(text, title); });
  // Dates: four-digit years and the 1980 epoch for two-digit ones are the
  // fixed rules of formatDate and parseDate.
  app().APPDIR = QDir::toNativeSeparators(QDir::currentPath());
  const QScreen* screen = QGuiApplication::primaryScreen();
  measureScreen(screen ? screen->availableGeometry() : QRect(0, 0, 800, 600));
  app().APPLANG = LANGINIT(LangStart{GETKEYBOARDMODE(), app().USEMYSQL, app().SQLVERS});
  SETFONT(QString(), app().APPFONTSIZE);
  setHelpServices(appHelpServices());
}

bool handOverToRunningInstance() {
  AppState& a = app();
  a.HMWND = FINDWINDOW(QStringLiteral("Kovrin"), QStringLiteral("mForm"));
  if (!a.HMWND) return false;
  kit::msgStop(lang().GetLangVar("progrun"), boxTitle("msgerror"), true);
  SHOWWINDOW(a.HMWND);
  SETACTIVEWINDOW(a.HMWND);
  SETTOPWINDOW(a.HMWND);
  SETFOREGROUNDWINDOW(a.HMWND);
  SETFOCUSWINDOW(a.HMWND);
  return true;
}

int MAIN(int argc, char** argv) {
  // The program has no command-line options: Qt gets only the program name,
  // so none of its own options (-style, -reverse, ...) reach it either.
  int qtArgc = argc > 0 ? 1 : 0;
  ErrorHandlerApp application(qtArgc, argv);
  // Only APPCLOSE ends the run, never the last closed window by itself.
  application.setQuitOnLastWindowClosed(false);
  try {
    startUp();
    if (handOverToRunningInstance()) return 0;
    DEFINEMFORM();
    CHANGELANG(app().APPLANG);
    announceMainWindow();
    ACTIVATEMFORM();
    const int code = application.exec();
    delete mForm();
    return code;
  } catch (...) {
    reportCurrentException(QStringLiteral("Start-up"));
  }
  return 1;
}

}  // namespace kovrin
