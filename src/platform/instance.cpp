#include "platform/instance.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLocale>
#include <QPointer>
#include <QStandardPaths>
#include <QWindow>

#include "platform/sysinfo.h"

#ifdef Q_OS_WIN
#include <windows.h>

#include "platform/winapi.h"
#else
#include <pwd.h>
#include <unistd.h>
#endif

namespace kovrin {

namespace {

// How long a second instance waits for the first one: its GUI thread may be
// busy (an update run), but the system accepts the connection meanwhile.
constexpr int kConnectMs = 2000;
constexpr int kWriteMs = 2000;
constexpr qint64 kMaxRequestLine = 64;

const QStringList& requestNames() {
  static const QStringList names{QStringLiteral("show"), QStringLiteral("activate"),
                                 QStringLiteral("top"), QStringLiteral("foreground"),
                                 QStringLiteral("focus")};
  return names;
}

QString userName() {
#ifdef Q_OS_WIN
  wchar_t buf[257];
  DWORD n = 257;
  if (GetUserNameW(buf, &n) && n > 0) return QString::fromWCharArray(buf, int(n) - 1);
  return QStringLiteral("user");
#else
  if (const passwd* pw = getpwuid(getuid())) return QString::fromLocal8Bit(pw->pw_name);
  return QString::number(getuid());
#endif
}

// One name per user, window class and title. Off Windows the socket lives in
// the user's private runtime folder, so nobody else can take or fake it.
QString serverName(const QString& title, const QString& windowClass) {
  QString name = windowClass + QLatin1Char('-') + title + QLatin1Char('-') + userName();
  name.replace(QLatin1Char('/'), QLatin1Char('_'));
#ifndef Q_OS_WIN
  const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
  if (!dir.isEmpty()) return dir + QLatin1Char('/') + name;
#endif
  return name;
}

QString effectiveClass(const QString& windowClass) {
  return windowClass.isEmpty() ? QStringLiteral("mForm") : windowClass;
}

// The connections that FINDWINDOW opened, by the handle it gave out.
QHash<quintptr, QPointer<QLocalSocket>>& foundWindows() {
  static QHash<quintptr, QPointer<QLocalSocket>> h;
  return h;
}

// Handles of found windows carry the top bit, which no native window id of
// this process has (X11 ids have 29 bits, Windows handles 32; the others count
// up or are user-space addresses).
constexpr quintptr kFoundBit = quintptr(1) << (sizeof(quintptr) * 8 - 1);

// What the hand-over calls do to a window of this process.
void actOn(QWindow* w, const QByteArray& request) {
  if (request == "show") {
    w->setVisible(true);  // a minimized window stays minimized
    w->requestActivate();
  } else if (request == "activate" || request == "focus") {
    w->requestActivate();
  } else if (request == "top") {
    w->raise();
  } else if (request == "foreground") {
    w->raise();
    w->requestActivate();
  }
}

void sendRequest(quintptr handle, const char* request) {
  if (!(handle & kFoundBit)) {
    if (QWindow* w = ownWindow(handle)) actOn(w, request);
    return;
  }
  QLocalSocket* s = foundWindows().value(handle);
  if (!s || s->state() != QLocalSocket::ConnectedState) return;
  s->write(request);
  s->write("\n");
  s->waitForBytesWritten(kWriteMs);
}

bool somebodyAnswers(const QString& name) {
  QLocalSocket probe;
  probe.connectToServer(name);
  const bool ok = probe.waitForConnected(kConnectMs);
  probe.abort();
  return ok;
}

struct LanguageId {
  const char* locale;
  int id;
};

// Windows language ids of the common locales.
constexpr LanguageId kLanguageIds[] = {
    {"en_US", 1033}, {"en_GB", 2057}, {"en_AU", 3081},  {"en_CA", 4105}, {"en_NZ", 5129},
    {"en_IE", 6153}, {"en_ZA", 7177}, {"en_IN", 16393}, {"de_DE", 1031}, {"de_CH", 2055},
    {"de_AT", 3079}, {"de_LU", 4103}, {"de_LI", 5127},  {"fr_FR", 1036}, {"fr_BE", 2060},
    {"fr_CA", 3084}, {"fr_CH", 4108}, {"fr_LU", 5132},  {"it_IT", 1040}, {"it_CH", 2064},
    {"es_ES", 3082}, {"es_MX", 2058}, {"nl_NL", 1043},  {"nl_BE", 2067}, {"pt_BR", 1046},
    {"pt_PT", 2070}, {"da_DK", 1030}, {"sv_SE", 1053},  {"nb_NO", 1044}, {"nn_NO", 2068},
    {"fi_FI", 1035}, {"is_IS", 1039}, {"pl_PL", 1045},  {"cs_CZ", 1029}, {"sk_SK", 1051},
    {"hu_HU", 1038}, {"sl_SI", 1060}, {"hr_HR", 1050},  {"ro_RO", 1048}, {"bg_BG", 1026},
    {"ru_RU", 1049}, {"uk_UA", 1058}, {"el_GR", 1032},  {"tr_TR", 1055}, {"et_EE", 1061},
    {"lv_LV", 1062}, {"lt_LT", 1063}, {"ja_JP", 1041},  {"zh_CN", 2052}, {"zh_TW", 1028},
    {"ko_KR", 1042}, {"he_IL", 1037}, {"ar_SA", 1025},
};

int lookupLanguageId(const QString& name) {
  for (const LanguageId& l : kLanguageIds)
    if (name == QLatin1String(l.locale)) return l.id;
  return 0;
}

}  // namespace

quintptr FINDWINDOW(const QString& title, const QString& windowClass) {
  if (title.isEmpty()) return 0;
  auto* s = new QLocalSocket(QCoreApplication::instance());
  s->connectToServer(serverName(title, effectiveClass(windowClass)));
  if (!s->waitForConnected(kConnectMs)) {
    delete s;
    return 0;
  }
  static quintptr next = 0;
  const quintptr handle = kFoundBit | ++next;
  foundWindows().insert(handle, s);
  return handle;
}

void SHOWWINDOW(quintptr handle) {
  sendRequest(handle, "show");
}
void SETACTIVEWINDOW(quintptr handle) {
  sendRequest(handle, "activate");
}
void SETTOPWINDOW(quintptr handle) {
  sendRequest(handle, "top");
}
void SETFOREGROUNDWINDOW(quintptr handle) {
  sendRequest(handle, "foreground");
}
void SETFOCUSWINDOW(quintptr handle) {
  sendRequest(handle, "focus");
}

bool announceWindow(QObject* owner, const QString& title, const QString& windowClass,
                    std::function<void(const QString&)> onRequest) {
  if (!owner || title.isEmpty()) return false;
  const QString name = serverName(title, effectiveClass(windowClass));
  // A running instance keeps its name; a socket left behind by one that did
  // not end cleanly answers nobody and is taken over.
  if (somebodyAnswers(name)) return false;
  auto* server = new QLocalServer(owner);
  server->setSocketOptions(QLocalServer::UserAccessOption);
  if (!server->listen(name)) {
    if (server->serverError() != QAbstractSocket::AddressInUseError) {
      delete server;
      return false;
    }
    QLocalServer::removeServer(name);
    if (!server->listen(name)) {
      delete server;
      return false;
    }
  }
  QObject::connect(server, &QLocalServer::newConnection, server, [server, onRequest] {
    while (QLocalSocket* c = server->nextPendingConnection()) {
      QObject::connect(c, &QLocalSocket::disconnected, c, &QObject::deleteLater);
      QObject::connect(c, &QLocalSocket::readyRead, c, [c, onRequest] {
        while (c->canReadLine()) {
          const QString r = QString::fromLatin1(c->readLine(kMaxRequestLine)).trimmed();
          if (requestNames().contains(r) && onRequest) onRequest(r);
        }
        // Whatever is no short request line is not ours.
        if (c->bytesAvailable() > kMaxRequestLine) c->abort();
      });
    }
  });
  return true;
}

int GETKEYBOARDMODE() {
#ifdef Q_OS_WIN
  return winapi::foregroundKeyboardLanguage();
#else
  // An input method that knows its language tells it; most report none
  // ("C"), and then the user's locale stands for the keyboard's.
  QLocale l = QLocale::system();
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
    const QLocale im = QGuiApplication::inputMethod()->locale();
    if (im.language() != QLocale::C) l = im;
  }
  return languageIdForLocale(l.name());
#endif
}

int languageIdForLocale(const QString& localeName) {
  QString name = localeName.trimmed();
  for (const QLatin1Char cut : {QLatin1Char('.'), QLatin1Char('@')}) {  // "de_DE.UTF-8@euro"
    const int at = name.indexOf(cut);
    if (at >= 0) name.truncate(at);
  }
  name.replace(QLatin1Char('-'), QLatin1Char('_'));
  if (name.isEmpty() || name == QLatin1String("C") || name == QLatin1String("POSIX")) return 1033;
  if (const int id = lookupLanguageId(name)) return id;
  if (!name.contains(QLatin1Char('_'))) {
    // A bare language means its main country, as Windows' default sublanguage.
    const QLocale guess(name);
    if (guess.language() != QLocale::C)
      if (const int id = lookupLanguageId(guess.name())) return id;
  }
  return 1033;
}

}  // namespace kovrin
