#include "logbook/backend.h"

#include <QAction>
#include <QDir>
#include <QFileInfo>
#include <QMenu>
#include <QWidget>

#include "app/status.h"
#include "common/appstate.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "logbook/inputs.h"

namespace kovrin {

namespace {

std::function<QString()>& finderOverride() {
  static std::function<QString()> f;
  return f;
}

QStringList libraryNames() {
#ifdef Q_OS_WIN
  return {QStringLiteral("libmysql.dll")};
#else
  return {QStringLiteral("libmariadb.so.3"), QStringLiteral("libmysqlclient.so.21")};
#endif
}

QStringList systemLibraryFolders() {
#ifdef Q_OS_WIN
  return {QStringLiteral("c:\\Windows"), QStringLiteral("c:\\Windows\\System32"),
          QStringLiteral("c:\\Windows\\SysWOW64")};
#else
  QStringList folders{QStringLiteral("/usr/local/lib")};
#if defined(__x86_64__)
  const QString triple = QStringLiteral("x86_64-linux-gnu");
#elif defined(__aarch64__)
  const QString triple = QStringLiteral("aarch64-linux-gnu");
#elif defined(__i386__)
  const QString triple = QStringLiteral("i386-linux-gnu");
#elif defined(__arm__)
  const QString triple = QStringLiteral("arm-linux-gnueabihf");
#else
  const QString triple;
#endif
  if (!triple.isEmpty()) {
    folders << QStringLiteral("/usr/lib/") + triple << QStringLiteral("/lib/") + triple;
  }
  folders << QStringLiteral("/usr/lib64") << QStringLiteral("/lib64") << QStringLiteral("/usr/lib")
          << QStringLiteral("/lib");
  return folders;
#endif
}

QString searchLibrary() {
  // The current folder first, for every name, as the loader will look.
  QStringList folders{QDir::currentPath()};
  folders << systemLibraryFolders();
  for (const QString& folder : folders) {
    for (const QString& name : libraryNames()) {
      const QString path = QDir(folder).filePath(name);
      if (QFileInfo(path).isFile()) return QDir::toNativeSeparators(path);
    }
  }
  return {};
}

void setChecked(const char* name, bool on) {
  if (auto* a = kit::object<QAction>("mForm", name)) {
    a->setCheckable(true);
    a->setChecked(on);
  }
}

void setCaption(const char* name, const QString& text) {
  if (auto* a = kit::object<QAction>("mForm", name)) a->setText(kit::menuText(text));
}

void enableSubmenu(const char* name, bool on) {
  if (auto* m = kit::object<QMenu>("mForm", name)) {
    m->setEnabled(on);
    m->menuAction()->setEnabled(on);
  }
}

void enableAction(const char* name, bool on) {
  if (auto* a = kit::object<QAction>("mForm", name)) a->setEnabled(on);
}

void enableControl(const char* name, bool on) {
  if (auto* w = kit::control<QWidget>("mForm", name)) w->setEnabled(on);
}

void focusControl(const char* name) {
  if (auto* w = kit::control<QWidget>("mForm", name)) w->setFocus();
}

}  // namespace

QString findMySqlClientLibrary() {
  return finderOverride() ? finderOverride()() : searchLibrary();
}

void setMySqlClientLibraryFinder(std::function<QString()> finder) {
  finderOverride() = std::move(finder);
}

void SETSQLDB(int backend) {
  AppState& s = app();
  bool mysql = false;
  if (backend == 2) {
    mysql = !findMySqlClientLibrary().isEmpty();
    if (!mysql) kit::msgExclamation(T("errsqldll"), QStringLiteral("Kovrin - MySQL"));
  }
  setChecked("pumysql", mysql);
  setChecked("pusqlite", !mysql);
  s.USEMYSQL = mysql;

  enableSubmenu("poplsqlpar", !mysql);
  enableSubmenu("popmysqlpar", mysql);

  setOpCallCaptions();
  setCaption("conmsserver", QStringLiteral("Server : ") + s.MSQLSERVER);
  setCaption("conmsport", QStringLiteral("Port : ") + s.MSQLPORT);
  setCaption("conmsdb", QStringLiteral("DB-Name : ") + s.MSQLDB);
  setCaption("conmsuser", QStringLiteral("User : ") + s.MSQLUSER);

  enableAction("condsql", !mysql);
  for (const char* name : {"lsql", "tsql", "bsql", "besql"}) enableControl(name, !mysql);

  if (mysql) {
    CONNECTMYSQL();
  } else {
    closeMySqlConnection();
    SETSQLFILE(false);
  }
  SETMGRFILE(false);
  SETOUTFILE(false);

  // This final state replaces the ones the checks set on the way.
  if (InputsReady()) {
    SETSTATUS(STATUS_READY);
    focusControl("brun");
  } else {
    SETSTATUS(STATUS_SELECT);
    focusControl("bexit");
  }
}

// The MySQL connection and its check are not built yet: no connection opens,
// so InputsReady stays false on this backend.
bool CONNECTMYSQL() {
  return false;
}

void closeMySqlConnection() {
  app().OSERVER.reset();
}
void SETMSSERVER() {}
void SETMSPORT() {}
void SETMSDB() {}
void SETMSUSER() {}
void SETMSPASS() {}

}  // namespace kovrin
