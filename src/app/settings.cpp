#include "app/settings.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QSettings>
#include <functional>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/appstate.h"
#include "app/boxes.h"
#include "app/layout.h"
#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"
#include "platform/sysinfo.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#endif

namespace kovrin {

namespace {

const QString Organization = QStringLiteral("Parsek");
const QString Application = QStringLiteral("Kovrin");

class Store {
 public:
  Store() : m_s(QSettings::NativeFormat, QSettings::UserScope, Organization, Application) {}

  // A stored text value; a value that is missing or of another kind (a
  // number, binary data, a list) is none.
  std::optional<QString> raw(const QString& name) const {
#if defined(Q_OS_WIN)
    if (!isRegistryText(name)) return std::nullopt;
#endif
    const QVariant v = m_s.value(name);
    if (v.typeId() != QMetaType::QString) return std::nullopt;
    return v.toString();
  }
  std::optional<QString> text(const QString& name) const {
    std::optional<QString> t = raw(name);
    if (t) t->remove(QChar(0));
    return t;
  }
  // Writes only when the stored text differs; true when it wrote.
  bool put(const QString& name, const QString& value) {
    const std::optional<QString> stored = raw(name);
    if (stored && *stored == value) return false;
    m_s.setValue(name, value);
    return true;
  }

 private:
#if defined(Q_OS_WIN)
  static bool isRegistryText(const QString& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Parsek\\Kovrin", 0, KEY_READ, &key) !=
        ERROR_SUCCESS)
      return false;
    DWORD type = 0;
    const LONG r = RegQueryValueExW(key, reinterpret_cast<LPCWSTR>(name.utf16()), nullptr, &type,
                                    nullptr, nullptr);
    RegCloseKey(key);
    return r == ERROR_SUCCESS && (type == REG_SZ || type == REG_EXPAND_SZ);
  }
#endif
  QSettings m_s;
};

// The file holds the stored password, which the built-in key turns back
// into the password: it is its owner's alone while a save writes it. Made
// before the first write, so it is never readable by others; an existing
// file's mode taken down to its owner's bits (a stricter one stays) and put
// back after the rewrite, which may widen it (run as root, a read-only file
// comes back writable).
class OwnerOnlyFile {
 public:
  OwnerOnlyFile() {
#if !defined(Q_OS_WIN)
    const QString file =
        QSettings(QSettings::NativeFormat, QSettings::UserScope, Organization, Application)
            .fileName();
    m_name = QFile::encodeName(file);
    struct stat st;
    if (::stat(m_name.constData(), &st) == 0) {
      m_mode = st.st_mode & 0600;
      if ((st.st_mode & 07777) != m_mode) ::chmod(m_name.constData(), m_mode);
      return;
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    const int fd = ::open(m_name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
#endif
  }
  ~OwnerOnlyFile() {
#if !defined(Q_OS_WIN)
    struct stat st;
    if (::stat(m_name.constData(), &st) == 0 && (st.st_mode & 07777) != m_mode)
      ::chmod(m_name.constData(), m_mode);
#endif
  }
  OwnerOnlyFile(const OwnerOnlyFile&) = delete;
  OwnerOnlyFile& operator=(const OwnerOnlyFile&) = delete;

 private:
#if !defined(Q_OS_WIN)
  QByteArray m_name;
  mode_t m_mode = 0600;
#endif
};

// The numeric value of a text as far as it reads as a number ("12px" is 12);
// 0 when it does not begin with one.
double numberOf(const QString& text) {
  const QString t = text.trimmed();
  qsizetype i = 0;
  if (i < t.size() && (t[i] == QLatin1Char('-') || t[i] == QLatin1Char('+'))) ++i;
  const qsizetype digitsFrom = i;
  while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
  bool any = i > digitsFrom;
  if (i < t.size() && t[i] == QLatin1Char('.')) {
    const qsizetype fractionFrom = ++i;
    while (i < t.size() && t[i].isDigit() && t[i].unicode() < 128) ++i;
    any = any || i > fractionFrom;
  }
  return any ? t.left(i).toDouble() : 0.0;
}

// A whole number of pixels; the fraction is dropped.
int pixelsOf(const QString& text) {
  return int(qBound(double(std::numeric_limits<int>::min()), numberOf(text),
                    double(std::numeric_limits<int>::max())));
}

QString flagText(bool on) {
  return on ? QStringLiteral("Yes") : QStringLiteral("No");
}

// Missing, empty or blank gives the default; otherwise "yes" anywhere, in
// any case, is true.
bool flagOf(const std::optional<QString>& t, bool byDefault) {
  if (!t || t->trimmed().isEmpty()) return byDefault;
  return t->toUpper().contains(QLatin1String("YES"));
}

QDate dateOf(const QString& ymd) {
  return QDate::fromString(ymd, QStringLiteral("yyyyMMdd"));
}

// The values one load walks through, besides the program state.
struct Loading {
  MainForm* form = nullptr;
  // The window's outer bounds, corrected once Height is read.
  int x = 0, y = 0, width = 0, height = 0;
};

// A stored value: its name, its type, its default and the rule that corrects
// what was stored. save gives the text to store (nothing: not written);
// load takes the stored text (nothing: missing) and applies it.
struct Setting {
  enum class Type { Text, Number, Flag, Date, Path };
  const char* name;
  Type type;
  const char* byDefault;  // for a missing (or blank) value, where one is put in
  std::function<std::optional<QString>(const AppState&, const MainForm*)> save;
  std::function<void(std::optional<QString>, AppState&, Loading&)> load;
};

std::optional<QString> trimmedText(std::optional<QString> t) {
  if (t) *t = t->trimmed();
  return t;
}

// A text that a missing or blank value gives its default.
Setting textWithDefault(const char* name, QString AppState::*member, const char* byDefault,
                        bool upper = false) {
  return {name, Setting::Type::Text, byDefault,
          [member, upper](const AppState& s, const MainForm*) -> std::optional<QString> {
            return upper ? (s.*member).toUpper() : s.*member;
          },
          [member, byDefault, upper](std::optional<QString> t, AppState& s, Loading&) {
            t = trimmedText(t);
            const QString v = t && !t->isEmpty() ? *t : QString::fromLatin1(byDefault);
            s.*member = upper ? v.toUpper() : v;
          }};
}

Setting flag(const char* name, bool AppState::*member, bool byDefault) {
  return {name, Setting::Type::Flag, byDefault ? "Yes" : "No",
          [member](const AppState& s, const MainForm*) -> std::optional<QString> {
            return flagText(s.*member);
          },
          [member, byDefault](std::optional<QString> t, AppState& s, Loading&) {
            s.*member = flagOf(t, byDefault);
          }};
}

// A path, shown in its display as plain text.
Setting path(const char* name, QString AppState::*member, QLabel* MainControls::*display) {
  return {
      name, Setting::Type::Path, "",
      [member](const AppState& s, const MainForm*) -> std::optional<QString> { return s.*member; },
      [member, display](std::optional<QString> t, AppState& s, Loading& l) {
        t = trimmedText(t);
        if (!t) return;
        s.*member = *t;
        if (l.form) {
          QLabel* shown = l.form->controls().*display;
          shown->setTextFormat(Qt::PlainText);  // a path is never markup
          shown->setText(*t);
        }
      }};
}

// One of the window's bounds: stored only with a window; read whole.
Setting bound(const char* name, int (QRect::*get)() const, int Loading::*put) {
  return {name, Setting::Type::Number, "",
          [get](const AppState&, const MainForm* f) -> std::optional<QString> {
            if (!f) return std::nullopt;
            return QString::number((windowBounds(f).*get)());
          },
          [put](std::optional<QString> t, AppState&, Loading& l) {
            if (t) l.*put = pixelsOf(*t);
          }};
}

// The table of every stored value, in writing order.
const std::vector<Setting>& settings() {
  using Ty = Setting::Type;
  static const std::vector<Setting> table = {
      {"Version", Ty::Text, "",
       [](const AppState&, const MainForm*) -> std::optional<QString> { return AppVersion; },
       [](std::optional<QString> t, AppState&, Loading&) {
         // When the first run's writes were refused there is still nothing
         // to compare, and no warning.
         t = trimmedText(t);
         if (t && !t->startsWith(AppVersion)) warningBox(T("verschk"));
       }},
      bound("PosX", &QRect::x, &Loading::x),
      bound("PosY", &QRect::y, &Loading::y),
      bound("Width", &QRect::width, &Loading::width),
      {"Height", Ty::Number, "",
       [](const AppState&, const MainForm* f) -> std::optional<QString> {
         if (!f) return std::nullopt;
         return QString::number(windowBounds(f).height());
       },
       [](std::optional<QString> t, AppState& s, Loading& l) {
         if (!l.form) return;
         // The last of the four: the bounds are corrected and applied here.
         int x = l.x, y = l.y, w = l.width;
         int h = t ? pixelsOf(*t) : l.height;
         w = qMax(w, MinFormWidth);
         if (x > s.SCRWIDTH) x = s.SCRWIDTH - w;
         h = qMax(h, MinFormHeight);
         if (y > s.SCRHEIGHT) y = s.SCRHEIGHT - h;
         setWindowBounds(l.form, x, y, w, h);
       }},
      {"Language", Ty::Text, "",
       [](const AppState& s, const MainForm*) -> std::optional<QString> { return s.APPLANG; },
       [](std::optional<QString> t, AppState& s, Loading&) {
         t = trimmedText(t);
         if (!t) return;
         if (!t->isEmpty()) {
           s.APPLANG = *t;  // the language switch of the init handler applies it
         } else {
           const bool german = startLanguageId(GETKEYBOARDMODE()) == 2;
           s.APPLANG = german ? QStringLiteral("DE") : QStringLiteral("EN");
           setDateFormat(german ? DateFormat::DMY : DateFormat::MDY);
         }
       }},
      {"FontName", Ty::Text, "",
       [](const AppState& s, const MainForm*) -> std::optional<QString> { return s.APPFONTNAME; },
       [](std::optional<QString> t, AppState& s, Loading&) {
         if ((t = trimmedText(t))) s.APPFONTNAME = *t;
       }},
      {"FontSize", Ty::Number, "10",
       [](const AppState& s, const MainForm*) -> std::optional<QString> {
         return QString::number(s.APPFONTSIZE, 'g', 15);
       },
       [](std::optional<QString> t, AppState& s, Loading&) {
         if (!t) return;
         const double size = numberOf(*t);
         s.APPFONTSIZE = size <= 8 ? 10 : size;
       }},
      {"Log4OMSqlVersion", Ty::Number, "2",
       [](const AppState& s, const MainForm*) -> std::optional<QString> {
         return QString::number(s.SQLVERS);
       },
       [](std::optional<QString> t, AppState& s, Loading&) {
         if (t) s.SQLVERS = numberOf(*t) == 1 ? 1 : 2;
       }},
      path("SQLiteFile", &AppState::SQLFILE, &MainControls::tsql),
      path("ManagerFile", &AppState::MGRFILE, &MainControls::tmgr),
      {"OutFile", Ty::Path, "",
       [](const AppState& s, const MainForm*) -> std::optional<QString> { return s.DBFOFILE; },
       [](std::optional<QString> t, AppState& s, Loading& l) {
         path("OutFile", &AppState::DBFOFILE, &MainControls::tout).load(t, s, l);
         s.CSVOFILE = csvPathFor(s.DBFOFILE);
       }},
      // Setting a picker runs its change handler, the date-range check.
      {"FromDate", Ty::Date, "",
       [](const AppState& s, const MainForm*) -> std::optional<QString> { return s.SFROMDATE; },
       [](std::optional<QString> t, AppState& s, Loading& l) {
         if (!(t = trimmedText(t))) return;
         const QDate d = dateOf(*t);
         s.SFROMDATE = d.isValid() ? *t : QString();
         if (l.form) l.form->controls().dpfrom->setValue(d);
       }},
      // A range that ended yesterday ends today.
      {"ToDate", Ty::Date, "",
       [](const AppState& s, const MainForm*) -> std::optional<QString> { return s.STODATE; },
       [](std::optional<QString> t, AppState& s, Loading& l) {
         if (!(t = trimmedText(t))) return;
         QDate d = dateOf(*t);
         if (d.isValid() && d == QDate::currentDate().addDays(-1)) d = QDate::currentDate();
         s.STODATE = d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
         if (l.form) l.form->controls().dpto->setValue(d);
       }},
      flag("UseMySQL", &AppState::USEMYSQL, false),
      textWithDefault("MySQLServer", &AppState::MSQLSERVER, "127.0.0.1"),
      textWithDefault("MySQLDB", &AppState::MSQLDB, "Kovrin"),
      textWithDefault("MySQLPort", &AppState::MSQLPORT, "3306"),
      textWithDefault("MySQLUser", &AppState::MSQLUSER, "root"),
      textWithDefault("MySQLPass", &AppState::MSQLPASS, ""),  // the stored form only
      textWithDefault("MySQLCall", &AppState::MSQLOPCALL, "", true),
      flag("IncludeLOTW", &AppState::INCLOTW, true),
      flag("IncludeEQSL", &AppState::INCEQSL, true),
  };
  return table;
}

}  // namespace

const QStringList& settingNames() {
  static const QStringList names = [] {
    QStringList n;
    for (const Setting& s : settings()) n << QString::fromLatin1(s.name);
    return n;
  }();
  return names;
}

QStringList saveSettings() {
  AppState& s = app();
  const MainForm* form = mForm();

  // The controls hold the current choices; the globals follow them first.
  if (form) {
    const MainControls& c = form->controls();
    s.SQLFILE = c.tsql->text();
    s.MGRFILE = c.tmgr->text();
    s.DBFOFILE = c.tout->text();
    s.SFROMDATE = c.dpfrom->ymd();
    s.STODATE = c.dpto->ymd();
    s.INCLOTW = c.cblotw->isChecked();
    s.INCEQSL = c.cbeqsl->isChecked();
  }

  const OwnerOnlyFile ownerOnly;  // outlives the store, which writes when it goes
  Store store;
  QStringList written;
  for (const Setting& setting : settings()) {
    const std::optional<QString> text = setting.save(s, form);
    if (text && store.put(QString::fromLatin1(setting.name), *text))
      written << QString::fromLatin1(setting.name);
  }
  return written;
}

void SAVESETTINGS() {
  saveSettings();
}

void LOADSETTINGS() {
  if (!Store().text(QStringLiteral("Version"))) SAVESETTINGS();  // first run

  Loading l;
  l.form = mForm();
  if (l.form) {
    const QRect b = windowBounds(l.form);
    l.x = b.x();
    l.y = b.y();
    l.width = b.width();
    l.height = b.height();
  }
  const Store store;
  AppState& s = app();
  for (const Setting& setting : settings())
    setting.load(store.text(QString::fromLatin1(setting.name)), s, l);
}

}  // namespace kovrin
