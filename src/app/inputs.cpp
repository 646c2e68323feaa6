/*
 * Lets the user pick the logbook, manager and output files and checks each one against the paths
 * shown for the other two. The outcome shows as the colour of the input's path display, with an
 * error or warning box where the check raises one. Each SET...FILE may ask through a file dialog,
 * falls back to the shown path when the answer is empty, and stores the path and check result in
 * the application state. afterChoice then moves the focus to Run through focusRunIfReady, or sets
 * the status to select or error. The file also checks the date range of the two pickers and asks
 * for the operator call.
 */
#include "app/inputs.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

#ifndef Q_OS_WIN
#include <pwd.h>
#include <unistd.h>
#endif

#include "app/appstate.h"
#include "app/boxes.h"
#include "app/mform.h"
#include "app/status.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "logbook/inputcheck.h"

namespace kovrin {

// The colours that showCheck paints on the path displays; displayColour reads them back.
const QColor kDisplayValid(0, 0, 0);
const QColor kDisplayInvalid(255, 0, 0);
const QColor kDisplayHasRecords(255, 128, 64);

void setDisplayColour(QLabel* display, const QColor& colour) {
  if (!display) return;
  QPalette p = display->palette();
  p.setColor(QPalette::WindowText, colour);
  display->setPalette(p);
}

QColor displayColour(const QLabel* display) {
  return display ? display->palette().color(QPalette::WindowText) : QColor();
}

// Keeps the separator: "/a/b.dbf" gives "/a/", while a bare "b.dbf" gives an empty string, which
// the start-folder helpers take as no remembered folder.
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

// The native separator, a backslash on Windows.
const QString kSep = QDir::separator();

// The three inputs, each with its path display. A path shown in one of the
// other displays is refused by every check.
enum class Input { Logbook, Manager, Output };
constexpr Input kInputs[] = {Input::Logbook, Input::Manager, Input::Output};

// Null before the main form exists, so the helpers built on it do nothing and the shown paths read
// as empty.
QLabel* display(Input which) {
  const MainForm* f = mForm();
  if (!f) return nullptr;
  const MainControls& c = f->controls();
  switch (which) {
    case Input::Logbook:
      return c.tsql;
    case Input::Manager:
      return c.tmgr;
    case Input::Output:
      return c.tout;
  }
  return nullptr;
}

QString shownPath(Input which) {
  const QLabel* l = display(which);
  return l ? l->text() : QString();
}

// Collects the texts of the two other displays, empty ones included.
QStringList otherShownPaths(Input which) {
  QStringList others;
  for (Input i : kInputs)
    if (i != which) others << shownPath(i);
  return others;
}

void showPath(Input which, const QString& path) {
  if (QLabel* l = display(which)) {
    // A path is never markup, even when it holds a "<".
    l->setTextFormat(Qt::PlainText);
    l->setText(path);
  }
}

void colourDisplay(Input which, const QColor& c) {
  setDisplayColour(display(which), c);
}

// The outcome of a check on its display: red and the error box when it
// failed, orange and the warning box for a warning, else black.
bool showCheck(Input which, const InputCheck& c) {
  // A failure key wins even over ok; a detail text follows after a blank line.
  if (c.failureKey) {
    colourDisplay(which, kDisplayInvalid);
    errorBox(c.detailKey ? T(c.failureKey) + QStringLiteral("\r\n\r\n") + T(c.detailKey)
                         : T(c.failureKey));
    return false;
  }
  // Not ok without a failure key leaves the colour as it was and shows no box.
  if (!c.ok) return false;
  if (c.warningKey) {
    colourDisplay(which, kDisplayHasRecords);
    warningBox(T(c.warningKey));
  } else {
    colourDisplay(which, kDisplayValid);
  }
  return true;
}

// Accepts either separator, so a folder already ending in '/' gets no second separator.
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
// Falls back to the password database when USER is unset; empty when both fail.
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

// Prefers the folder of the current logbook path, then the first existing Log4OM2 or Log4OM
// roaming folder, then the application folder.
QString sqlStartFolder() {
  const QString own = folderOfPath(app().SQLFILE);
  if (!own.isEmpty()) return own;
  for (const char* program : {"Log4OM2", "Log4OM"}) {
    const QString f = roamingFolder(program);
    if (QFileInfo(f).isDir()) return f;
  }
  return appDirStart();
}

QString mgrStartFolder() {
  const QString own = folderOfPath(app().MGRFILE);
  if (!own.isEmpty()) return own;
  const QString winqsl = winqslDataFolder();
  // The WinQSL data folder is used only when it already holds mgr.dbf.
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

// Stored paths use native separators, backslashes on Windows.
QString dialogAnswer(const QString& path) {
  return QDir::toNativeSeparators(path);
}

// The last step of each chooser: ready when everything passed, otherwise
// select, and error with the focus on the display whose check failed.
void afterChoice(bool ok, Input which) {
  // When focusRunIfReady reports success the status is left as it set it; otherwise the status
  // goes to select, and a failed check then overrides that with error.
  if (focusRunIfReady()) return;
  SETSTATUS(StatusState::Select);
  if (!ok) {
    SETSTATUS(StatusState::Error);
    if (QLabel* l = display(which)) l->setFocus();
  }
}

// The eight-digit date of a picker, empty when it is switched off.
QString pickerDate(const kit::DatePicker* p) {
  return p ? p->ymd().trimmed() : QString();
}

}  // namespace

void SETSQLFILE(bool ask) {
  AppState& s = app();
  if (ask) {
    const QList<kit::Filter> filters{{T("ofilsql"), QStringLiteral("*.SQLite")},
                                     {T("ofilall"), QStringLiteral("*.*")}};
    // The dialog's answer replaces SQLFILE even when it is empty; the fallback below then restores
    // the shown path.
    s.SQLFILE = dialogAnswer(kit::getFile(filters, boxTitle("dsqlval"), sqlStartFolder()));
  }
  // A cancelled dialog keeps the path shown before, and checks it again.
  if (s.SQLFILE.isEmpty() && !shownPath(Input::Logbook).isEmpty())
    s.SQLFILE = shownPath(Input::Logbook);
  showPath(Input::Logbook, s.SQLFILE);
  s.SQLOK = CHECKSQLFILE(s.SQLFILE);
  afterChoice(s.SQLOK, Input::Logbook);
}

bool CHECKSQLFILE(const QString& path) {
  const InputCheck c = checkLogbookInput(path, otherShownPaths(Input::Logbook));
  // SQLVERS changes only on a passing check, so a failed one keeps the previous version.
  if (c.ok) app().SQLVERS = c.version;
  return showCheck(Input::Logbook, c);
}

void SETMGRFILE(bool ask) {
  AppState& s = app();
  if (ask)
    s.MGRFILE = dialogAnswer(kit::getFile(dbfFilters(), boxTitle("dmgrval"), mgrStartFolder()));
  if (s.MGRFILE.isEmpty() && !shownPath(Input::Manager).isEmpty())
    s.MGRFILE = shownPath(Input::Manager);
  showPath(Input::Manager, s.MGRFILE);
  s.MGROK = CHECKMGRFILE(s.MGRFILE);
  afterChoice(s.MGROK, Input::Manager);
}

bool CHECKMGRFILE(const QString& path) {
  return showCheck(Input::Manager, checkManagerInput(path, otherShownPaths(Input::Manager)));
}

void SETOUTFILE(bool ask) {
  AppState& s = app();
  if (ask)
    s.DBFOFILE = dialogAnswer(kit::putFile(dbfFilters(), boxTitle("doutval"), outStartFolder()));
  if (s.DBFOFILE.isEmpty() && !shownPath(Input::Output).isEmpty())
    s.DBFOFILE = shownPath(Input::Output);
  // The test ignores case: "out" becomes "out.dbf", while "OUT.DBF" stays as it is.
  if (!s.DBFOFILE.isEmpty() && s.DBFOFILE.right(4).toUpper() != QStringLiteral(".DBF")) {
    s.DBFOFILE += QStringLiteral(".dbf");
  }
  showPath(Input::Output, s.DBFOFILE);
  s.OUTOK = CHECKOUTFILE(s.DBFOFILE);
  // The CSV path follows only a valid output path; a failed check keeps the previous CSVOFILE.
  if (s.OUTOK) s.CSVOFILE = csvPathFor(s.DBFOFILE);
  afterChoice(s.OUTOK, Input::Output);
}

bool CHECKOUTFILE(const QString& path) {
  return showCheck(Input::Output, checkOutputInput(path, otherShownPaths(Input::Output)));
}

bool CHECKDATERANGE(bool moveFocus) {
  AppState& s = app();
  const MainForm* f = mForm();
  kit::DatePicker* from = f ? f->controls().dpfrom : nullptr;
  // Both pickers are read every time, and a switched-off picker stores an empty date, so a range
  // open at either end passes.
  s.SFROMDATE = pickerDate(from);
  s.STODATE = pickerDate(f ? f->controls().dpto : nullptr);
  // Eight digits, year first: text order is date order.
  if (!s.SFROMDATE.isEmpty() && !s.STODATE.isEmpty() && s.SFROMDATE > s.STODATE) {
    errorBox(T("errdatechk"));
    SETSTATUS(StatusState::Error);
    // The focus goes to the from picker's date field, or to its check box when the picker holds no
    // date.
    if (from)
      (from->hasDate() ? static_cast<QWidget*>(from->dateEdit()) : from->checkBox())->setFocus();
    return false;
  }
  // When the focus stays, the status turns to ready only when the inputs are ready; otherwise it
  // is left as it was.
  if (moveFocus) {
    focusRunIfReady();
  } else if (InputsReady()) {
    SETSTATUS(StatusState::Ready);
  }
  return true;
}

void dateEditingFinished() {
  const MainForm* f = mForm();
  if (!f) return;
  const QString from = pickerDate(f->controls().dpfrom);
  const QString to = pickerDate(f->controls().dpto);
  // An inverted range keeps the focus where it is and shows nothing here.
  if (!from.isEmpty() && !to.isEmpty() && from > to) return;
  focusRunIfReady();
}

void setOpCallCaptions() {
  const MainForm* f = mForm();
  if (!f) return;
  const QString caption = kit::menuText(QStringLiteral("OP-Call : ") + app().MSQLOPCALL);
  f->controls().conmscall->setText(caption);
  f->controls().conlscall->setText(caption);
}

void SETOPCALL(const QString& backendName) {
  AppState& s = app();
  const QString answer = kit::inputBox(
      T("getmsqlopcall"), QStringLiteral("Kovrin - ") + backendName + "-OpCall", s.MSQLOPCALL);
  // Stored trimmed and in upper case, e.g. " ab1cd " becomes "AB1CD"; an empty answer is stored as
  // a single space.
  s.MSQLOPCALL = answer.trimmed().toUpper();
  if (s.MSQLOPCALL.isEmpty()) s.MSQLOPCALL = QStringLiteral(" ");
  // Both menu items show the new call at once.
  setOpCallCaptions();
}

}  // namespace kovrin
