/*
 * Holds the program's language table: codes in avLang, display names in asLang, keys in aNames,
 * and a grid aLang with one row per key and one cell per language, a language's id being its
 * 1-based column. AddLang widens every row by one cell and AddLangVar appends a row sized to the
 * current language count, so rows stay as long as avLang. SetLang or SetLangById must pick a
 * language before GetLangVar reads its column. LoadLang and SaveLang read and write windows-1252
 * ".lng" files beside the executable, one "KEY#text#" line per text. The process-wide date display
 * form and its formatting and parsing live here too.
 */
#include "i18n/lang.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QSaveFile>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTime>
#include <cstdio>

namespace kovrin {

namespace {

const QString kSubsystem = QStringLiteral("BASE");
constexpr int kGenCode = 13;

// Prefixes the operation with "LANG:", so "GetLangVar" becomes "LANG:GetLangVar", and throws; it
// never returns.
[[noreturn]] void raise(int subCode, const char* op, const char* description,
                        const QVariant& argument) {
  throw LangError(kSubsystem, kGenCode, subCode, QStringLiteral("LANG:") + QLatin1String(op),
                  QString::fromLatin1(description), argument);
}

// The what() text, e.g. sub code 19, operation "LANG:SetLang" and argument 7 give "BASE/13 (19)
// LANG:SetLang: Could not find language [7]".
std::string errorMessage(const QString& subsystem, int genCode, int subCode,
                         const QString& operation, const QString& description,
                         const QVariant& argument) {
  return QStringLiteral("%1/%2 (%3) %4: %5 [%6]")
      .arg(subsystem)
      .arg(genCode)
      .arg(subCode)
      .arg(operation, description, argument.toString())
      .toStdString();
}

// A code as the operations compare it; a non-text counts as missing.
QString normalizedCode(const QVariant& code) {
  // An int or byte-array code gives the empty string, which the callers treat as a refusal; " en "
  // gives "EN".
  if (code.typeId() != QMetaType::QString) return QString();
  return code.toString().trimmed().toUpper();
}

// Callers and files write a line break as backslash and "n"; the table holds CRLF instead, and
// SaveLang turns it back.
QString withLineBreaks(QString text) {
  return text.replace(QStringLiteral("\\n"), "\r\n");
}

// Switches the locale-dependent texts of Qt itself (month and day names, ...).
void switchPlatformLanguage(const QString& code) {
  // Any other code leaves Qt's default locale as it was.
  if (code == QLatin1String("EN")) {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  } else if (code == QLatin1String("DE")) {
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
  } else if (code == QLatin1String("CZ")) {
    QLocale::setDefault(QLocale(QLocale::Czech, QLocale::Czechia));
  }
}

}  // namespace

LangError::LangError(QString subsystem_, int genCode_, int subCode_, QString operation_,
                     QString description_, QVariant argument_)
    : std::runtime_error(
          errorMessage(subsystem_, genCode_, subCode_, operation_, description_, argument_)),
      subsystem(std::move(subsystem_)),
      genCode(genCode_),
      subCode(subCode_),
      operation(std::move(operation_)),
      description(std::move(description_)),
      argument(std::move(argument_)) {}

// Built on first use and shared by every caller, T() included.
Lang& lang() {
  static Lang instance;
  return instance;
}

int Lang::findLang(const QString& code) const {
  for (int i = 0; i < avLang.size(); ++i) {
    // Prefix match: with EN and DE registered, "E" gives 1, and an empty code matches the first
    // language. The id is the index plus one, so 0 can mean none.
    if (avLang[i].startsWith(code)) return i + 1;
  }
  return 0;
}

int Lang::findKey(const QString& key) const {
  for (int i = 0; i < aNames.size(); ++i) {
    // Also a prefix match, so of two keys sharing a prefix the one registered first is found; the
    // result is the row index.
    if (aNames[i].startsWith(key)) return i;
  }
  return -1;
}

QStringList Lang::GetAvailLang() const {
  return avLang;
}

int Lang::GetMaxLangId() const {
  // Unlike the other getters, this one raises when nothing is registered instead of returning 0.
  if (avLang.isEmpty()) raise(19, "GetLangVar", "Could not find any language", avLang);
  return avLang.size();
}

QString Lang::GetLangById() const {
  return cLang;
}

QString Lang::GetLangById(int id) const {
  // An id out of range gives an empty string without raising, unlike SetLangById.
  return id >= 1 && id <= avLang.size() ? avLang[id - 1] : QString();
}

QString Lang::GetLang() const {
  return cLang;
}

bool Lang::AddLang(const QVariant& code, const QString& name) {
  const QString c = normalizedCode(code);
  if (c.isEmpty()) return false;
  QString display = name.trimmed();
  if (display.isEmpty()) {
    if (c == QLatin1String("EN")) {
      display = QStringLiteral("English");
    } else if (c == QLatin1String("DE")) {
      display = QStringLiteral("Deutsch");
    } else if (c == QLatin1String("CZ")) {
      display = QStringLiteral("Ce\u0161tina");
    } else {
      display = c.toLower();
    }
  }
  // Because findLang matches prefixes, a new code that begins a registered one, such as "E" beside
  // "EN", renames that language instead of adding one.
  if (const int id = findLang(c)) {
    asLang[id - 1] = display;
    return true;
  }
  avLang.append(c);
  asLang.append(display);
  // Every existing key gets an empty cell for the new language, keeping aLang[row][id - 1] in
  // range.
  for (QStringList& row : aLang) row.append(QString());
  return true;
}

int Lang::GetLangId() const {
  return nLang;
}

QString Lang::GetLangNameById() const {
  // nLang is 0 until a language is selected; then the name is empty.
  return nLang > 0 ? asLang[nLang - 1] : QString();
}

QString Lang::GetLangNameById(int id) const {
  return id >= 1 && id <= asLang.size() ? asLang[id - 1] : QString();
}

QString Lang::GetLangName(const QString& code) const {
  QString c = code.trimmed();
  if (c.isEmpty()) c = cLang;
  const int id = findLang(c.trimmed().toUpper());
  return id ? asLang[id - 1] : QString();
}

int Lang::SetLangById() {
  return nLang;
}

int Lang::SetLangById(int id) {
  if (id < 1 || id > avLang.size()) raise(19, "SetLang", "Could not find language", id);
  select(id, avLang[id - 1]);
  return id;
}

QString Lang::SetLang(const QString& code) {
  const QString c = code.trimmed().toUpper();
  if (c.isEmpty()) return cLang;
  const int id = findLang(c);
  // The Qt locale is switched by the code as typed, so a prefix such as "E" selects EN but leaves
  // the locale unchanged.
  if (!id) raise(19, "SetLang", "Could not find language", c);
  select(id, c);
  return cLang;
}

void Lang::select(int id, const QString& platformCode) {
  // nLang and cLang always change together, so the id and the code stay in step.
  nLang = id;
  cLang = avLang[id - 1];
  switchPlatformLanguage(platformCode);
}

QString Lang::GetLangVar(const QVariant& key) const {
  // The checks run in this order: the key's type, any language, a selected language, then the key
  // itself. A found key whose text was never added for this language gives an empty string.
  if (key.typeId() != QMetaType::QString) raise(1, "GetLangVar", "Type mismatch", key);
  if (avLang.isEmpty()) raise(19, "GetLangVar", "Could not find any language", key);
  if (nLang == 0) raise(16, "GetLangVar", "No language set", key);
  const QString k = key.toString().trimmed();
  const int row = findKey(k);
  if (row < 0) raise(16, "GetLangVar", "Language variable not found", k);
  return aLang[row][nLang - 1];
}

int Lang::langForText(const QVariant& code) const {
  const QString c = normalizedCode(code);
  return c.isEmpty() ? 0 : findLang(c);
}

bool Lang::AddLangVar(const QVariant& code, const QString& key, const QString& text) {
  const int id = langForText(code);
  if (!id) return false;
  // Prefix lookup: adding "abc" while "abcd" exists overwrites the text of "abcd" instead of
  // adding a row.
  int row = findKey(key);
  if (row < 0) {
    aNames.append(key);
    QStringList cells;
    // The new row gets one empty cell per registered language.
    cells.resize(avLang.size());
    aLang.append(cells);
    row = aNames.size() - 1;
  }
  aLang[row][id - 1] = withLineBreaks(text);
  return true;
}

bool Lang::SetLangVar(const QVariant& code, const QString& key, const QString& text) {
  const int id = langForText(code);
  if (!id) return false;
  const int row = findKey(key);
  // An unknown language only returns false, but an unknown key raises.
  if (row < 0) raise(1, "SetLangVar", "LangVar not found", key);
  aLang[row][id - 1] = withLineBreaks(text);
  return true;
}

// ---- language files

QString Lang::executablePath() const {
  return m_exePath.isEmpty() ? QCoreApplication::applicationFilePath() : m_exePath;
}

// The executable's file name without its extension. Only a three-letter
// extension is dropped, so that a name without one (Linux) stays whole.
QString Lang::executableStem() const {
  const QString name = QFileInfo(executablePath()).fileName();
  // "app.exe" gives "app"; a name of four characters or fewer, or one without a dot fourth from
  // the end, stays whole.
  if (name.size() > 4 && name[name.size() - 4] == QLatin1Char('.'))
    return name.left(name.size() - 4);
  return name;
}

QString Lang::languageFilePath(const QString& code) const {
  const QString folder = QFileInfo(executablePath()).absolutePath();
  // An executable /opt/app/app.exe and the code "DE" give /opt/app/app_de.lng, with the platform's
  // separators.
  return QDir::toNativeSeparators(folder + QLatin1Char('/') + executableStem() + QLatin1Char('_') +
                                  code.toLower() + QStringLiteral(".lng"));
}

void Lang::warn(const QString& text) const {
  const QString title = QStringLiteral("Warning");
  if (m_warn) {
    m_warn(text, title);
  } else {
    std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
  }
}

bool Lang::SaveLang(const QString& code) {
  QString c = code.trimmed();
  // A blank code means the current language; a code that matches no language returns false without
  // a warning.
  if (c.isEmpty()) c = cLang;
  c = c.trimmed().toUpper();
  const int id = findLang(c);
  if (!id) return false;

  const QString crlf = QStringLiteral("\r\n");
  const QString lower = c.toLower();
  QString out;
  out += QStringLiteral(";File: ") + executableStem() + QLatin1Char('_') + lower +
         QStringLiteral(".lng, created on ") + formatDate(QDate::currentDate()) +
         QStringLiteral(" / ") + QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) +
         QStringLiteral(" by ") + QDir::toNativeSeparators(executablePath()) + crlf;
  out += QStringLiteral(";") + crlf;
  // The header line "CODE#Name#", which LoadLang recognises by its first piece and uses to
  // register the language.
  out += c + QLatin1Char('#') + asLang[id - 1] + QLatin1Char('#') + crlf;
  out += QStringLiteral(";") + crlf;
  if (aNames.isEmpty()) {
    out += QStringLiteral(";No language vars for '") + lower + QStringLiteral("' found!") + crlf;
  }
  for (int i = 0; i < aNames.size(); ++i) {
    QString text = aLang[i][id - 1];
    // Keeps each text on one line; withLineBreaks reverses this when the file is loaded.
    text.replace(crlf, QStringLiteral("\\n"));
    out += aNames[i] + QLatin1Char('#') + text + QLatin1Char('#') + crlf;
  }
  out += QStringLiteral(";") + crlf;
  out += QStringLiteral(";End of language definitions.") + crlf;

  const QString path = languageFilePath(c);
  QStringEncoder encode("windows-1252");
  const QByteArray bytes = encode(out);
  // QSaveFile replaces the target only on commit, so a failed write leaves the old file in place.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
    warn(QStringLiteral("WARNING:\r\nCould not save file: ") + path);
    return false;
  }
  return true;
}

bool Lang::LoadLang(const QString& code) {
  QString c = code.trimmed();
  if (c.isEmpty()) c = cLang;
  c = c.trimmed().toUpper();

  const QString path = languageFilePath(c);
  // A missing file only warns and returns false, while a file that cannot be read, or reads empty,
  // raises sub code 23.
  if (!QFileInfo::exists(path)) {
    warn(QStringLiteral("WARNING:\r\nCould not find file: ") + path);
    return false;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) raise(23, "LoadLang", "Could not read file", path);
  const QByteArray bytes = file.readAll();
  if (bytes.isEmpty() || file.error() != QFileDevice::NoError) {
    raise(23, "LoadLang", "Could not read file", path);
  }
  QStringDecoder decode("windows-1252");
  const QString content = decode(bytes);

  for (QString line : content.split(QLatin1Char('\n'))) {
    // Splitting on "\n" and chopping "\r" accepts both CRLF and LF files.
    if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
    const QString trimmed = line.trimmed();
    if (trimmed.startsWith(QLatin1Char(';')) || trimmed.size() <= 3) continue;
    // "KEY#text#" gives two pieces. An empty text ("KEY##") gives one and a text containing "#"
    // gives three, so both lines are skipped.
    const QStringList pieces = trimmed.split(QLatin1Char('#'), Qt::SkipEmptyParts);
    if (pieces.size() != 2) continue;
    if (pieces[0].toUpper() == c) {
      // A language that is already registered keeps its display name; the name in the file is
      // ignored.
      if (!findLang(c)) AddLang(c, pieces[1]);
      continue;
    }
    // Key lines before the header of a language not yet registered have no
    // cell to go to; AddLangVar refuses them.
    AddLangVar(c, pieces[0], pieces[1]);
  }
  return true;
}

// ---- date display form

namespace {
// Shared by the whole process; MDY until setDateFormat changes it.
DateFormat g_dateFormat = DateFormat::MDY;
}

DateFormat dateFormat() {
  return g_dateFormat;
}
void setDateFormat(DateFormat f) {
  g_dateFormat = f;
}

QString dateFormatPattern() {
  return g_dateFormat == DateFormat::DMY ? QStringLiteral("dd.MM.yyyy")
                                         : QStringLiteral("MM/dd/yyyy");
}

QString formatDate(const QDate& d) {
  return d.toString(dateFormatPattern());
}

int expandTwoDigitYear(int yy) {
  // 80 gives 1980 and 79 gives 2079.
  return yy >= 80 ? 1900 + yy : 2000 + yy;
}

QDate parseDate(const QString& text) {
  // Only the current form's separator splits the text, so in DMY form "03/05/24" is one part and
  // fails.
  const QChar sep = g_dateFormat == DateFormat::DMY ? QLatin1Char('.') : QLatin1Char('/');
  const QStringList parts = text.trimmed().split(sep);
  if (parts.size() != 3) return QDate();
  bool okA = false, okB = false, okY = false;
  const int a = parts[0].toInt(&okA);
  const int b = parts[1].toInt(&okB);
  int y = parts[2].toInt(&okY);
  // Day and month fields take one or two characters, and the year takes two or four.
  if (!okA || !okB || !okY || parts[0].size() > 2 || parts[1].size() > 2) return QDate();
  if (parts[2].size() == 2) {
    y = expandTwoDigitYear(y);
  } else if (parts[2].size() != 4) {
    return QDate();
  }
  // QDate gives an invalid date for an impossible day or month; in DMY form, "5.3.24" gives 5
  // March 2024.
  return g_dateFormat == DateFormat::DMY ? QDate(y, b, a) : QDate(y, a, b);
}

}  // namespace kovrin
