/*
 * Switches the logbook between the SQLite file and a MySQL database and manages the connection
 * kept in AppState::OSERVER. SETSQLDB updates menu ticks and enabling, then opens MySQL or closes
 * it and checks the SQLite file, rechecks the other inputs and settles the status. Each parameter
 * editor stores its new value and calls CONNECTMYSQL.
 */
#include "app/backend.h"

#include <QAction>
#include <QFile>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/appstate.h"
#include "app/inputs.h"
#include "app/mform.h"
#include "app/status.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/cipher.h"
#include "logbook/mysqlclient.h"
#include "logbook/mysqllogbook.h"

namespace kovrin {

namespace {

void setChecked(QAction* a, bool on) {
  a->setCheckable(true);
  a->setChecked(on);
}

void setCaption(QAction* a, const QString& text) {
  a->setText(kit::menuText(text));
}

void enableSubmenu(QMenu* m, bool on) {
  m->setEnabled(on);
  m->menuAction()->setEnabled(on);
}

}  // namespace

void SETSQLDB(int backend) {
  AppState& s = app();
  bool mysql = false;
  // Asking for MySQL without a loadable client library warns and falls through to SQLite, so
  // USEMYSQL is true only when the library loaded.
  if (backend == 2) {
    mysql = mySqlClientAvailable();
    if (!mysql) kit::msgExclamation(T("errsqldll"), QStringLiteral("Kovrin - MySQL"));
  }
  s.USEMYSQL = mysql;

  // Menus and widgets are touched only when a main form exists; the checks below run either way.
  if (MainForm* f = mForm()) {
    const MainControls& c = f->controls();
    setChecked(c.pumysql, mysql);
    setChecked(c.pusqlite, !mysql);
    enableSubmenu(c.poplsqlpar, !mysql);
    enableSubmenu(c.popmysqlpar, mysql);

    setOpCallCaptions();
    setCaption(c.conmsserver, QStringLiteral("Server : ") + s.MSQLSERVER);
    setCaption(c.conmsport, QStringLiteral("Port : ") + s.MSQLPORT);
    setCaption(c.conmsdb, QStringLiteral("DB-Name : ") + s.MSQLDB);
    setCaption(c.conmsuser, QStringLiteral("User : ") + s.MSQLUSER);

    c.condsql->setEnabled(!mysql);
    for (QWidget* w : std::initializer_list<QWidget*>{c.lsql, c.tsql, c.bsql, c.besql})
      w->setEnabled(!mysql);
  }

  if (mysql) {
    CONNECTMYSQL();
  } else {
    closeMySqlConnection();
    SETSQLFILE(false);
  }
  // Both branches go on to recheck the manager and output tables, so the status below reflects all
  // three inputs.
  SETMGRFILE(false);
  SETOUTFILE(false);

  // This final state replaces the ones the checks set on the way.
  if (!focusRunIfReady()) {
    SETSTATUS(StatusState::Select);
    if (MainForm* f = mForm()) f->controls().bexit->setFocus();
  }
}

void closeMySqlConnection() {
  app().OSERVER.reset();
}

bool CONNECTMYSQL() {
  AppState& a = app();
  SETSTATUS(StatusState::Checking);
  // Closing before the check means a failed check leaves OSERVER empty, not holding the previous
  // connection.
  closeMySqlConnection();

  MySqlLogbookParams p;
  p.server = a.MSQLSERVER.toStdString();
  p.port = a.MSQLPORT.toStdString();
  p.database = a.MSQLDB.toStdString();
  p.user = a.MSQLUSER.toStdString();
  p.storedPassword = a.MSQLPASS.toStdString();  // read into the plain text only to connect
  MySqlLogbookCheck check = checkMySqlLogbook(p);
  // The version once read stays, even when a later step failed.
  if (check.version) a.SQLVERS = check.version;

  if (!check.ok()) {
    QString text = T(check.textKey());
    if (check.withServerText())
      text += QString::fromUtf8(mySqlErrorAddition(check.serverText).c_str());
    kit::msgStop(text, QString::fromLatin1(kMySqlErrorTitle));
    SETSTATUS(StatusState::Error);
    return false;
  }
  a.OSERVER = std::move(check.connection);
  SETSTATUS(InputsReady() ? StatusState::Ready : StatusState::Select);
  return true;
}

namespace {

// One text parameter: the prompt's translation key, the box title, the caption prefix, and member
// pointers to the AppState field and the menu action it updates.
struct TextParameter {
  const char* promptKey;
  const char* title;
  const char* prefix;
  QString AppState::*value;
  QAction* MainControls::*item;
};

// A confirmed answer that is not blank replaces the value, the unchanged one
// too, and connects anew; anything else changes nothing.
void editParameter(const TextParameter& p) {
  AppState& a = app();
  const QString answer =
      kit::inputBox(T(p.promptKey), QString::fromLatin1(p.title), a.*(p.value)).trimmed();
  // Only the trimmed answer is stored, so surrounding blanks never reach the parameter.
  if (answer.isEmpty()) return;
  a.*(p.value) = answer;
  if (MainForm* f = mForm())
    setCaption(f->controls().*(p.item), QString::fromLatin1(p.prefix) + answer);
  CONNECTMYSQL();
}

// Writes through a volatile pointer so the zeroing is not dropped as a dead store before clear().
void wipe(QByteArray& b) {
  volatile char* p = b.data();
  for (qsizetype i = 0; i < b.size(); ++i) p[i] = 0;
  b.clear();
}

}  // namespace

void SETMSSERVER() {
  editParameter({"getmsqlserver", "Kovrin - MySQL-Server", "Server : ", &AppState::MSQLSERVER,
                 &MainControls::conmsserver});
}

void SETMSPORT() {
  editParameter({"getmsqlport", "Kovrin - MySQL-Port", "Port : ", &AppState::MSQLPORT,
                 &MainControls::conmsport});
}

void SETMSDB() {
  editParameter(
      {"getmsqldb", "Kovrin - MySQL-DB", "DB-Name : ", &AppState::MSQLDB, &MainControls::conmsdb});
}

void SETMSUSER() {
  editParameter({"getmsqluser", "Kovrin - MySQL-User", "User : ", &AppState::MSQLUSER,
                 &MainControls::conmsuser});
}

void SETMSPASS() {
  // Opens empty and shows nothing of what is typed; the password is kept
  // only in its stored form, exactly as typed, blanks included.
  QString answer = kit::passwordBox(T("getmsqlpass"), QStringLiteral("Kovrin - MySQL-Pass"));
  // Only this emptiness test trims; the stored form is built from the untrimmed text.
  if (answer.trimmed().isEmpty()) return;
  QByteArray plain = answer.toUtf8();
  // The QString's characters are overwritten once the UTF-8 copy exists; that copy is wiped after
  // storePassword has read it.
  answer.fill(QChar(0));
  app().MSQLPASS = QString::fromLatin1(
      storePassword(std::string_view(plain.constData(), size_t(plain.size()))).c_str());
  wipe(plain);
  CONNECTMYSQL();
}

// No library path found gives false without trying to load; otherwise the result is whether
// loading that file succeeded.
bool mySqlClientAvailable() {
  const QString path = findMySqlClientLibrary();
  if (path.isEmpty()) return false;
  return loadMySqlClient(QFile::encodeName(path).toStdString());
}

}  // namespace kovrin
