#pragma once

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <stdexcept>

namespace kovrin {

// An internal error of the language table. Nothing in the program handles it:
// it reaches the last-resort handler, which shows and logs it.
struct LangError : std::runtime_error {
  LangError(QString subsystem, int genCode, int subCode, QString operation, QString description,
            QVariant argument);
  QString subsystem;   // "BASE"
  int genCode;         // 13
  int subCode;
  QString operation;   // "LANG:GetLangVar"
  QString description;
  QVariant argument;
};

// The language table: every interface text by key, one text per language.
// Texts are held as Unicode; the key lookups use prefix equality and the
// first match in registration order wins.
class Lang {
 public:
  Lang() = default;

  QStringList _GetAvailLang() const;
  int _GetMaxLangId() const;
  QString _GetLangById() const;  // current code
  QString _GetLangById(int id) const;
  QString _GetLang() const;
  bool _AddLang(const QVariant& code, const QString& name = QString());
  int _GetLangId() const;
  QString _GetLangNameById() const;
  QString _GetLangNameById(int id) const;
  QString _GetLangName(const QString& code = QString()) const;
  int _SetLangById();  // no id: the current id, nothing changes
  int _SetLangById(int id);
  QString _SetLang(const QString& code);
  QString _GetLangVar(const QVariant& key) const;
  QString _GetLangVar(const QString& key) const { return _GetLangVar(QVariant(key)); }
  QString _GetLangVar(const char* key) const { return _GetLangVar(QString::fromUtf8(key)); }
  bool _LoadLang(const QString& code = QString());
  bool _SaveLang(const QString& code = QString());
  bool _AddLangVar(const QVariant& code, const QString& key, const QString& text);
  bool _SetLangVar(const QVariant& code, const QString& key, const QString& text);

  // Where the language files live; the executable's path by default.
  // Tests point it elsewhere.
  void setExecutablePath(const QString& path) { m_exePath = path; }

 private:
  void select(int id);
  int findLang(const QString& code) const;  // 0 = none
  int findKey(const QString& key) const;    // -1 = none
  QString languageFilePath(const QString& code) const;

  int nLang = 0;
  QString cLang;
  QStringList avLang;
  QStringList asLang;
  QStringList aNames;
  QVector<QStringList> aLang;
  QString m_exePath;
};

// The program's one language table.
Lang& lang();

// Shorthand for the current language's text of a key.
inline QString T(const char* key) { return lang()._GetLangVar(key); }

// Registers both languages and every interface text, then picks the start
// language from the keyboard layout (German for 1031).
void LANGINIT();

// The date display form that goes with the language.
enum class DateFormat { MDY, DMY };  // "mm/dd/yyyy", "dd.mm.yyyy"
DateFormat dateFormat();
void setDateFormat(DateFormat f);
// A date in the current form with a four-digit year.
QString formatDate(const class QDate& d);

// The start rule of the language, as a pure function: 2 (German) for the
// keyboard layout 1031, 1 (English) for every other.
int startLanguageId(int keyboardLayout);

}  // namespace kovrin
