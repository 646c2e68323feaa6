#include "app/settings.h"

#include <QCheckBox>
#include <QDate>
#include <QLabel>
#include <QSettings>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "app/layout.h"
#include "app/mform.h"
#include "app/ohgwb/ohgwb.h"
#include "common/appstate.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"
#include "kit/kit.h"

#if defined(Q_OS_WIN)
#include <windows.h>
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

template <class T>
T* control(QWidget* form, const char* name) {
  return form ? form->findChild<T*>(QLatin1String(name)) : nullptr;
}

}  // namespace

const QStringList& settingNames() {
  static const QStringList names = {"Version",          "PosX",        "PosY",        "Width",
                                    "Height",           "Language",    "FontName",    "FontSize",
                                    "Log4OMSqlVersion", "SQLiteFile",  "ManagerFile", "OutFile",
                                    "FromDate",         "ToDate",      "UseMySQL",    "MySQLServer",
                                    "MySQLDB",          "MySQLPort",   "MySQLUser",   "MySQLPass",
                                    "MySQLCall",        "IncludeLOTW", "IncludeEQSL"};
  return names;
}

QStringList saveSettings() {
  AppState& s = app();
  QWidget* form = mForm();

  // The controls hold the current choices; the globals follow them first.
  if (auto* l = control<QLabel>(form, "tsql")) s.SQLFILE = l->text();
  if (auto* l = control<QLabel>(form, "tmgr")) s.MGRFILE = l->text();
  if (auto* l = control<QLabel>(form, "tout")) s.DBFOFILE = l->text();
  if (auto* p = control<kit::DatePicker>(form, "dpfrom")) s.SFROMDATE = p->ymd();
  if (auto* p = control<kit::DatePicker>(form, "dpto")) s.STODATE = p->ymd();
  if (auto* c = control<QCheckBox>(form, "cblotw")) s.INCLOTW = c->isChecked();
  if (auto* c = control<QCheckBox>(form, "cbeqsl")) s.INCEQSL = c->isChecked();

  std::vector<std::pair<QString, QString>> values;
  values.emplace_back(QStringLiteral("Version"), AppVersion);
  if (form) {
    const QRect b = windowBounds(form);
    values.emplace_back(QStringLiteral("PosX"), QString::number(b.x()));
    values.emplace_back(QStringLiteral("PosY"), QString::number(b.y()));
    values.emplace_back(QStringLiteral("Width"), QString::number(b.width()));
    values.emplace_back(QStringLiteral("Height"), QString::number(b.height()));
  }
  values.emplace_back(QStringLiteral("Language"), s.APPLANG);
  values.emplace_back(QStringLiteral("FontName"), s.APPFONTNAME);
  values.emplace_back(QStringLiteral("FontSize"), QString::number(s.APPFONTSIZE, 'g', 15));
  values.emplace_back(QStringLiteral("Log4OMSqlVersion"), QString::number(s.SQLVERS));
  values.emplace_back(QStringLiteral("SQLiteFile"), s.SQLFILE);
  values.emplace_back(QStringLiteral("ManagerFile"), s.MGRFILE);
  values.emplace_back(QStringLiteral("OutFile"), s.DBFOFILE);
  values.emplace_back(QStringLiteral("FromDate"), s.SFROMDATE);
  values.emplace_back(QStringLiteral("ToDate"), s.STODATE);
  values.emplace_back(QStringLiteral("UseMySQL"), flagText(s.USEMYSQL));
  values.emplace_back(QStringLiteral("MySQLServer"), s.MSQLSERVER);
  values.emplace_back(QStringLiteral("MySQLDB"), s.MSQLDB);
  values.emplace_back(QStringLiteral("MySQLPort"), s.MSQLPORT);
  values.emplace_back(QStringLiteral("MySQLUser"), s.MSQLUSER);
  values.emplace_back(QStringLiteral("MySQLPass"), s.MSQLPASS);  // the stored form only
  values.emplace_back(QStringLiteral("MySQLCall"), s.MSQLOPCALL.toUpper());
  values.emplace_back(QStringLiteral("IncludeLOTW"), flagText(s.INCLOTW));
  values.emplace_back(QStringLiteral("IncludeEQSL"), flagText(s.INCEQSL));

  Store store;
  QStringList written;
  for (const auto& [name, text] : values)
    if (store.put(name, text)) written << name;
  return written;
}

void SAVESETTINGS() {
  saveSettings();
}

void LOADSETTINGS() {
  AppState& s = app();
  QWidget* form = mForm();

  if (!Store().text(QStringLiteral("Version"))) SAVESETTINGS();  // first run

  const Store store;
  auto text = [&store](const char* name) { return store.text(QLatin1String(name)); };
  auto trimmed = [&text](const char* name) -> std::optional<QString> {
    std::optional<QString> t = text(name);
    if (t) *t = t->trimmed();
    return t;
  };

  // When the first run's writes were refused there is still nothing to
  // compare, and no warning.
  if (const auto version = trimmed("Version"); version && !version->startsWith(AppVersion))
    kit::msgExclamation(T("verschk"), QStringLiteral("Kovrin - ") + T("msgwarn"));

  if (form) {
    QRect b = windowBounds(form);
    int x = b.x(), y = b.y(), w = b.width(), h = b.height();
    if (const auto t = text("PosX")) x = pixelsOf(*t);
    if (const auto t = text("PosY")) y = pixelsOf(*t);
    if (const auto t = text("Width")) w = pixelsOf(*t);
    w = qMax(w, MinFormWidth);
    if (x > s.SCRWIDTH) x = s.SCRWIDTH - w;
    if (const auto t = text("Height")) h = pixelsOf(*t);
    h = qMax(h, MinFormHeight);
    if (y > s.SCRHEIGHT) y = s.SCRHEIGHT - h;
    setWindowBounds(form, x, y, w, h);
  }

  if (const auto t = trimmed("Language")) {
    if (!t->isEmpty()) {
      s.APPLANG = *t;  // the language switch of the init handler applies it
    } else {
      const bool german = startLanguageId(GETKEYBOARDMODE()) == 2;
      s.APPLANG = german ? QStringLiteral("DE") : QStringLiteral("EN");
      setDateFormat(german ? DateFormat::DMY : DateFormat::MDY);
    }
  }
  if (const auto t = trimmed("FontName")) s.APPFONTNAME = *t;
  if (const auto t = text("FontSize")) {
    const double size = numberOf(*t);
    s.APPFONTSIZE = size <= 8 ? 10 : size;
  }
  if (const auto t = text("Log4OMSqlVersion")) {
    const double v = numberOf(*t);
    s.SQLVERS = v == 1 ? 1 : 2;
  }

  auto loadPath = [&](const char* name, QString& global, const char* display) {
    const auto t = trimmed(name);
    if (!t) return;
    global = *t;
    if (auto* l = control<QLabel>(form, display)) {
      l->setTextFormat(Qt::PlainText);  // a path is never markup
      l->setText(global);
    }
  };
  loadPath("SQLiteFile", s.SQLFILE, "tsql");
  loadPath("ManagerFile", s.MGRFILE, "tmgr");
  loadPath("OutFile", s.DBFOFILE, "tout");
  s.CSVOFILE = csvPathFor(s.DBFOFILE);

  // Setting a picker runs its change handler, the date-range check.
  if (const auto t = trimmed("FromDate")) {
    const QDate d = dateOf(*t);
    s.SFROMDATE = d.isValid() ? *t : QString();
    if (auto* p = control<kit::DatePicker>(form, "dpfrom")) p->setValue(d);
  }
  if (const auto t = trimmed("ToDate")) {
    QDate d = dateOf(*t);
    if (d.isValid() && d == QDate::currentDate().addDays(-1)) d = QDate::currentDate();
    s.STODATE = d.isValid() ? d.toString(QStringLiteral("yyyyMMdd")) : QString();
    if (auto* p = control<kit::DatePicker>(form, "dpto")) p->setValue(d);
  }

  auto orDefault = [&trimmed](const char* name, const QString& byDefault) {
    const auto t = trimmed(name);
    return t && !t->isEmpty() ? *t : byDefault;
  };
  s.MSQLSERVER = orDefault("MySQLServer", AppState{}.MSQLSERVER);
  s.MSQLPORT = orDefault("MySQLPort", QStringLiteral("3306"));
  s.MSQLDB = orDefault("MySQLDB", QStringLiteral("Kovrin"));
  s.MSQLUSER = orDefault("MySQLUser", QStringLiteral("root"));
  s.MSQLPASS = orDefault("MySQLPass", QString());
  s.MSQLOPCALL = orDefault("MySQLCall", QString()).toUpper();

  s.USEMYSQL = flagOf(text("UseMySQL"), false);
  s.INCLOTW = flagOf(text("IncludeLOTW"), true);
  s.INCEQSL = flagOf(text("IncludeEQSL"), true);
}

}  // namespace kovrin
