#include "app/backend.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QPushButton>

#include "app/inputs.h"
#include "app/mform.h"
#include "app/status.h"
#include "common/appstate.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/backend.h"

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
  if (backend == 2) {
    mysql = !findMySqlClientLibrary().isEmpty();
    if (!mysql) kit::msgExclamation(T("errsqldll"), QStringLiteral("Kovrin - MySQL"));
  }
  s.USEMYSQL = mysql;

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
  SETMGRFILE(false);
  SETOUTFILE(false);

  // This final state replaces the ones the checks set on the way.
  if (!focusRunIfReady()) {
    SETSTATUS(StatusState::Select);
    if (MainForm* f = mForm()) f->controls().bexit->setFocus();
  }
}

// The MySQL connection and its check are not built yet: no connection opens,
// so InputsReady stays false on this backend.
bool CONNECTMYSQL() {
  return false;
}

void SETMSSERVER() {}
void SETMSPORT() {}
void SETMSDB() {}
void SETMSUSER() {}
void SETMSPASS() {}

}  // namespace kovrin
