/*
 * Lets the user pick the logbook, the manager table and the output table in file dialogs, shows
 * each path in its label on the form "mForm", checks it, and colours the label black, red or
 * orange by the result. Each SET function stores the path in the shared app() state, falls back to
 * the label's text when the dialog gave nothing, runs the matching CHECK function, then moves
 * status and focus: to the run button once InputsReady() holds, else to the display that failed.
 * The CHECK functions refuse a path whose text equals another display's. The date range and the
 * operator call are read into the same state.
 */
#include "logbook/inputs.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "app/status.h"
#include "common/appstate.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/logbookcheck.h"
#include "logbook/tablecheck.h"

namespace kovrin {

const QColor kDisplayValid(0, 0, 0);
const QColor kDisplayInvalid(255, 0, 0);
// Orange marks an existing output table that holds records; CHECKOUTFILE still accepts it.
const QColor kDisplayHasRecords(255, 128, 64);

// Changes only the WindowText role, so the label's other palette roles stay as they were; a null
// label is ignored.
void setDisplayColour(QLabel* display, const QColor& colour) {
  if (!display) return;
  QPalette p = display->palette();
  p.setColor(QPalette::WindowText, colour);
  display->setPalette(p);
}

// Reads back the role setDisplayColour writes; a null label gives an invalid QColor.
QColor displayColour(const QLabel* display) {
  return display ? display->palette().color(QPalette::WindowText) : QColor();
}

// Keeps the trailing separator, so the result serves as a dialog's start folder as it is:
// C:\Logs/x.SQLite has '\' at 2 and '/' at 7, the cut is 7, and the result is C:\Logs/. A path
// with no separator gives an empty text, which the start-folder functions read as "no folder of
// its own".
QString folderOfPath(const QString& path) {
#ifdef Q_OS_WIN
  // Paths may come with either separator on Windows.
  const qsizetype cut =
      qMax(path.lastIndexOf(QLatin1Char('\\')), path.lastIndexOf(QLatin1Char('/')));
#else
  const qsizetype cut = path.lastIndexOf(QLatin1Char('/'));
#endif
  return cut < 0 ? QString() : path.left(cut + 1);
}

namespace {

const QString kSep = QDir::separator();

// Looked up by object name on each call; null when the form or the control is absent, and every
// caller below allows for that.
QLabel* display(const char* name) {
  return kit::control<QLabel>("mForm", name);
}

// The shown text doubles as the last accepted path: the SET functions fall back on it and the
// CHECK functions compare against it.
QString shownPath(const char* name) {
  const QLabel* l = display(name);
  return l ? l->text() : QString();
}

void showPath(const char* name, const QString& path) {
  if (QLabel* l = display(name)) {
    // A path is never markup, even when it holds a "<".
    l->setTextFormat(Qt::PlainText);
    l->setText(path);
  }
}

void colourDisplay(const char* name, const QColor& c) {
  setDisplayColour(display(name), c);
}

void focusControl(const char* name) {
  if (QWidget* w = kit::control<QWidget>("mForm", name)) w->setFocus();
}

void errorBox(const char* key) {
  kit::msgStop(T(key), QStringLiteral("Kovrin - ") + T("msgerror"));
}

void warningBox(const char* key) {
  kit::msgExclamation(T(key), QStringLiteral("Kovrin - ") + T("msgwarn"));
}

// A folder already ending in the native separator or in '/' is kept as it is; otherwise one native
// separator is added.
QString withSep(const QString& folder) {
  return folder.endsWith(kSep) || folder.endsWith(QLatin1Char('/')) ? folder : folder + kSep;
}

QString appDirStart() {
  return withSep(app().APPDIR);
}

#ifdef Q_OS_WIN
QString roamingFolder(const char* program) {
  return QStringLiteral("C:\\Users\\") + qEnvironmentVariable("USERNAME") +
         QStringLiteral("\\AppData\\Roaming\\") + QLatin1String(program) + QStringLiteral("\\");
}
QString winqslDataFolder() {
  return QStringLiteral("C:\\WinQSL\\data\\");
}
#else
// The Windows programs run under Wine here, in its default prefix.
QString wineDriveC() {
  return QDir::homePath() + QStringLiteral("/.wine/drive_c/");
}
// USER first, then the name in the password database for the real user id; empty when neither
// gives one.
QString userName() {
  QString u = qEnvironmentVariable("USER");
  if (u.isEmpty()) {
    if (const passwd* pw = getpwuid(getuid())) u = QString::fromLocal8Bit(pw->pw_name);
  }
  return u;
}
QString roamingFolder(const char* program) {
  return wineDriveC() + QStringLiteral("users/") + userName() +
         QStringLiteral("/AppData/Roaming/") + QLatin1String(program) + QStringLiteral("/");
}
QString winqslDataFolder() {
  return wineDriveC() + QStringLiteral("WinQSL/data/");
}
#endif

// The folder of the current logbook path wins; then the first existing roaming folder of Log4OM2,
// then of Log4OM; then the program's folder.
QString sqlStartFolder() {
  const QString own = folderOfPath(app().SQLFILE);
  if (!own.isEmpty()) return own;
  for (const char* program : {"Log4OM2", "Log4OM"}) {
    const QString f = roamingFolder(program);
    if (QFileInfo(f).isDir()) return f;
  }
  return appDirStart();
}

// The WinQSL data folder is chosen only when it holds mgr.dbf.
QString mgrStartFolder() {
  const QString own = folderOfPath(app().MGRFILE);
  if (!own.isEmpty()) return own;
  const QString winqsl = winqslDataFolder();
  if (QFileInfo::exists(winqsl + QStringLiteral("mgr.dbf"))) return winqsl;
  return appDirStart();
}

QString outStartFolder() {
  const QString own = folderOfPath(app().DBFOFILE);
  return own.isEmpty() ? appDirStart() : own;
}

QList<kit::Filter> dbfFilters() {
  return {{T("ofildbf"), QStringLiteral("*.dbf")}, {T("ofilall"), QStringLiteral("*.*")}};
}

// The dialog's answer is turned into the platform's separators before it is stored and shown.
QString dialogAnswer(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The last step of each chooser: ready when everything passed, otherwise
// select, and error with the focus on the display whose check failed.
void afterChoice(bool ok, const char* displayName) {
  if (InputsReady()) {
    SETSTATUS(STATUS_READY);
    focusControl("brun");
    return;
  }
  SETSTATUS(STATUS_SELECT);
  // SELECT is set first and replaced by ERROR when this input's check failed; a passed check keeps
  // SELECT while other inputs are still missing.
  if (!ok) {
    SETSTATUS(STATUS_ERROR);
    focusControl(displayName);
  }
}

// The eight-digit date of a picker, empty when it is switched off.
QString pickerDate(const char* name) {
  // Trimmed, so a value of blanks counts as no date.
  const auto* p = kit::control<kit::DatePicker>("mForm", name);
  return p ? p->ymd().trimmed() : QString();
}

}  // namespace

// With ask false no dialog opens: the path already in the state, or the one shown, is checked
// again.
void SETSQLFILE(bool ask) {
  AppState& s = app();
  if (ask) {
    const QList<kit::Filter> filters{{T("ofilsql"), QStringLiteral("*.SQLite")},
                                     {T("ofilall"), QStringLiteral("*.*")}};
    s.SQLFILE = dialogAnswer(
        kit::getFile(filters, QStringLiteral("Kovrin - ") + T("dsqlval"), sqlStartFolder()));
  }
  // A cancelled dialog keeps the path shown before, and checks it again.
  if (s.SQLFILE.isEmpty() && !shownPath("tsql").isEmpty()) s.SQLFILE = shownPath("tsql");
  showPath("tsql", s.SQLFILE);
  s.SQLOK = CHECKSQLFILE(s.SQLFILE);
  if (InputsReady()) {
    SETSTATUS(STATUS_READY);
    focusControl("brun");
    return;
  }
  SETSTATUS(STATUS_SELECT);
  // On failure the red colour and the error box have already come from CHECKSQLFILE; here only
  // status and focus follow.
  if (s.SQLOK) {
    colourDisplay("tsql", kDisplayValid);
  } else {
    SETSTATUS(STATUS_ERROR);
    focusControl("tsql");
  }
}

// The clash test compares text with the other two displays, not file identity. An empty path fails
// silently, with no box. SQLVERS changes only when the file is a Log4OM logbook, so a failed check
// keeps the previous version.
bool CHECKSQLFILE(const QString& path) {
  if (path.isEmpty()) return false;
  if (path == shownPath("tmgr") || path == shownPath("tout")) {
    colourDisplay("tsql", kDisplayInvalid);
    errorBox("erridentchk");
    return false;
  }
  // Every LogbookKind has a case; only the two versions reach the valid colour.
  switch (checkLogbookFile(path)) {
    case LogbookKind::Version2:
      app().SQLVERS = 2;
      break;
    case LogbookKind::Version1:
      app().SQLVERS = 1;
      break;
    case LogbookKind::CannotOpen:
    case LogbookKind::NotLogbook:
      colourDisplay("tsql", kDisplayInvalid);
      errorBox("errsqlchk");
      return false;
  }
  colourDisplay("tsql", kDisplayValid);
  return true;
}

void SETMGRFILE(bool ask) {
  AppState& s = app();
  if (ask) {
    s.MGRFILE = dialogAnswer(
        kit::getFile(dbfFilters(), QStringLiteral("Kovrin - ") + T("dmgrval"), mgrStartFolder()));
  }
  if (s.MGRFILE.isEmpty() && !shownPath("tmgr").isEmpty()) s.MGRFILE = shownPath("tmgr");
  showPath("tmgr", s.MGRFILE);
  s.MGROK = CHECKMGRFILE(s.MGRFILE);
  afterChoice(s.MGROK, "tmgr");
}

bool CHECKMGRFILE(const QString& path) {
  if (path.isEmpty()) return false;
  if (path == shownPath("tsql") || path == shownPath("tout")) {
    colourDisplay("tmgr", kDisplayInvalid);
    errorBox("erridentchk");
    return false;
  }
  // Existence is tested first, so managerTableUsable() never sees a missing file; both failures
  // share the errmgrchk box.
  if (!QFileInfo::exists(path) || !managerTableUsable(path)) {
    colourDisplay("tmgr", kDisplayInvalid);
    errorBox("errmgrchk");
    return false;
  }
  colourDisplay("tmgr", kDisplayValid);
  return true;
}

void SETOUTFILE(bool ask) {
  AppState& s = app();
  if (ask) {
    s.DBFOFILE = dialogAnswer(
        kit::putFile(dbfFilters(), QStringLiteral("Kovrin - ") + T("doutval"), outStartFolder()));
  }
  if (s.DBFOFILE.isEmpty() && !shownPath("tout").isEmpty()) s.DBFOFILE = shownPath("tout");
  // ".dbf" is added unless the last four characters read .DBF in any case: "out" becomes
  // "out.dbf", "OUT.Dbf" stays.
  if (!s.DBFOFILE.isEmpty() && s.DBFOFILE.right(4).toUpper() != QStringLiteral(".DBF")) {
    s.DBFOFILE += QStringLiteral(".dbf");
  }
  showPath("tout", s.DBFOFILE);
  s.OUTOK = CHECKOUTFILE(s.DBFOFILE);
  // The CSV path is derived only from an accepted output path, so a refused choice keeps the
  // previous CSVOFILE.
  if (s.OUTOK) s.CSVOFILE = csvPathFor(s.DBFOFILE);
  afterChoice(s.OUTOK, "tout");
}

bool CHECKOUTFILE(const QString& path) {
  if (path.isEmpty()) return false;
  if (path == shownPath("tsql") || path == shownPath("tmgr")) {
    colourDisplay("tout", kDisplayInvalid);
    errorBox("erridentchk");
    return false;
  }
  const QFileInfo info(path);
  if (info.exists() && !info.isDir()) {
    // An existing table is only looked at; the run replaces it later.
    if (tableRecordCount(path) > 0) {
      colourDisplay("tout", kDisplayHasRecords);
      warningBox("erroutrec");
    } else {
      colourDisplay("tout", kDisplayValid);
    }
    return true;
  }
  // Nothing there: prove the folder is writable with a probe file. NewOnly
  // never opens something that appeared meanwhile, so nothing is truncated.
  QFile probe(path);
  // A failed open leaves no file behind, and a probe that opened is removed at once.
  if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
    colourDisplay("tout", kDisplayInvalid);
    errorBox("erroutchk");
    return false;
  }
  probe.close();
  probe.remove();
  colourDisplay("tout", kDisplayValid);
  return true;
}

// Both pickers are read into the state before the comparison, so SFROMDATE and STODATE hold the
// pickers' values even when the range is refused; a range with either end empty is always
// accepted.
bool CHECKDATERANGE() {
  AppState& s = app();
  s.SFROMDATE = pickerDate("dpfrom");
  s.STODATE = pickerDate("dpto");
  // Eight digits, year first: text order is date order.
  if (!s.SFROMDATE.isEmpty() && !s.STODATE.isEmpty() && s.SFROMDATE > s.STODATE) {
    errorBox("errdatechk");
    SETSTATUS(STATUS_ERROR);
    // The focus goes to the from picker's date field when it has a date, else to its check box.
    if (auto* p = kit::control<kit::DatePicker>("mForm", "dpfrom")) {
      (p->hasDate() ? static_cast<QWidget*>(p->dateEdit()) : p->checkBox())->setFocus();
    }
    return false;
  }
  // A valid range moves to ready only when every other input is ready too; otherwise the status
  // stays as it was.
  if (InputsReady()) {
    SETSTATUS(STATUS_READY);
    focusControl("brun");
  }
  return true;
}

// Both menu actions carry the same caption; a missing action is skipped.
void setOpCallCaptions() {
  const QString caption = QStringLiteral("OP-Call : ") + app().MSQLOPCALL;
  for (const char* name : {"conmscall", "conlscall"}) {
    if (auto* a = kit::object<QAction>("mForm", name)) a->setText(kit::menuText(caption));
  }
}

void SETOPCALL(const QString& backendName) {
  AppState& s = app();
  const QString answer = kit::inputBox(
      T("getmsqlopcall"), QStringLiteral("Kovrin - ") + backendName + "-OpCall", s.MSQLOPCALL);
  // Trimmed and upper-cased; an empty or all-blank answer is stored as a single space, not as an
  // empty text.
  s.MSQLOPCALL = answer.trimmed().toUpper();
  if (s.MSQLOPCALL.isEmpty()) s.MSQLOPCALL = QStringLiteral(" ");
  setOpCallCaptions();
}

}  // namespace kovrin
