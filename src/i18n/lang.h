#pragma once

#include <QDate>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <functional>
#include <span>
#include <stdexcept>

namespace kovrin {

// An internal error of the language table. Nothing in the program handles it:
// it reaches the last-resort handler, which shows and logs it.
struct LangError : std::runtime_error {
  LangError(QString subsystem, int genCode, int subCode, QString operation, QString description,
            QVariant argument);
  QString subsystem;  // "BASE"
  int genCode;        // 13
  int subCode;
  QString operation;  // "LANG:GetLangVar"
  QString description;
  QVariant argument;
};

// The language table: every interface text by key, one text per language.
// Texts are held as Unicode; the key lookups use prefix equality and the
// first match in registration order wins.
class Lang {
 public:
  // Shows a warning of the language files (text, title). The window layer
  // wires it to its message box; by default it goes to stderr, so that this
  // library needs no widgets.
  using WarningHandler = std::function<void(const QString& text, const QString& title)>;

  Lang() = default;

  QStringList GetAvailLang() const;
  int GetMaxLangId() const;
  QString GetLangById() const;  // current code
  QString GetLangById(int id) const;
  QString GetLang() const;
  bool AddLang(const QVariant& code, const QString& name = QString());
  int GetLangId() const;
  QString GetLangNameById() const;
  QString GetLangNameById(int id) const;
  QString GetLangName(const QString& code = QString()) const;
  int SetLangById();  // no id: the current id, nothing changes
  int SetLangById(int id);
  QString SetLang(const QString& code);
  QString GetLangVar(const QVariant& key) const;
  QString GetLangVar(const QString& key) const { return GetLangVar(QVariant(key)); }
  QString GetLangVar(const char* key) const { return GetLangVar(QString::fromUtf8(key)); }
  bool LoadLang(const QString& code = QString());
  bool SaveLang(const QString& code = QString());
  bool AddLangVar(const QVariant& code, const QString& key, const QString& text);
  bool SetLangVar(const QVariant& code, const QString& key, const QString& text);

  // The executable's full file path, which names the language files beside
  // it; QCoreApplication::applicationFilePath() while none is set. Tests
  // point it elsewhere.
  void setExecutablePath(const QString& path) { m_exePath = path; }
  // The language file of a code (already trimmed and upper-cased).
  QString languageFilePath(const QString& code) const;

  void setWarningHandler(WarningHandler handler) { m_warn = std::move(handler); }

 private:
  void select(int id, const QString& platformCode);
  int findLang(const QString& code) const;      // 1-based id; 0 = none
  int findKey(const QString& key) const;        // -1 = none
  int langForText(const QVariant& code) const;  // id for AddLangVar/SetLangVar; 0 = refuse
  QString executablePath() const;
  QString executableStem() const;
  void warn(const QString& text) const;

  int nLang = 0;
  QString cLang;
  QStringList avLang;
  QStringList asLang;
  QStringList aNames;
  QVector<QStringList> aLang;
  QString m_exePath;
  WarningHandler m_warn;
};

// The program's one language table.
Lang& lang();

// Shorthand for the current language's text of a key.
inline QString T(const char* key) {
  return lang().GetLangVar(key);
}

// What the start of the language table reads of the program, passed in by
// the start-up code: the keyboard layout of the start rule
// (GETKEYBOARDMODE()), and the backend and logbook version that the
// registered ready text ("statruninfo") names. The defaults are those of a
// start on an English keyboard.
struct LangStart {
  int keyboardLayout = 1033;
  bool useMySql = false;
  int sqlVersion = 2;
};
// Registers both languages and every interface text, then picks the start
// language from the keyboard layout (German for 1031). Returns the start
// language's code, which the caller holds as the language in force.
QString LANGINIT(const LangStart& start);

// One interface text in both languages, in registration order. The texts
// are UTF-8; "statruninfo" has none here, it is built by statRunInfo().
struct InterfaceText {
  const char* key;
  const char* en;
  const char* de;
};
std::span<const InterfaceText> interfaceTexts();

// The ready status text ("statruninfo") for a backend and logbook version.
QString statRunInfo(bool german, bool useMySql, int sqlVersion);

// The start rule of the language, as a pure function: 2 (German) for the
// keyboard layout 1031, 1 (English) for every other.
int startLanguageId(int keyboardLayout);
// Applies the start rule: selects the language in lang() and the date
// display form; returns the language's code ("EN" or "DE").
QString applyStartLanguage(int keyboardLayout);

// The date display form that goes with the language.
enum class DateFormat { MDY, DMY };  // "mm/dd/yyyy", "dd.mm.yyyy"
DateFormat dateFormat();
void setDateFormat(DateFormat f);
// The QDate pattern of the current form ("MM/dd/yyyy" or "dd.MM.yyyy").
QString dateFormatPattern();
// A date in the current form with a four-digit year.
QString formatDate(const QDate& d);
// A date typed in the current form; a two-digit year counts from 1980.
// Invalid when the text is no date.
QDate parseDate(const QString& text);
// A two-digit year (0..99) as a year of 1980..2079.
int expandTwoDigitYear(int yy);

}  // namespace kovrin
