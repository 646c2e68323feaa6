/*
 * Tests the two-language interface text table and the start-up rules around it. A fixture resets
 * the global lang() object and runs LANGINIT before each test. Afterwards it puts back the global
 * date format and default locale, since the tests here change shared state. Texts are read by
 * switching the current language and then asking for a key, so each lookup also leaves that
 * language selected. Other tests cover the saved language file, keys that prefix other keys, exact
 * byte-level texts, the ready text that names the database backend, the keyboard-layout start rule
 * and both date forms.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QSet>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "i18n/lang.h"

using namespace kovrin;

namespace {

// Encodes to Windows-1252 so expected texts can be written as single-byte escapes and compared
// byte for byte.
QByteArray cp1252(const QString& s) {
  QStringEncoder enc("windows-1252");
  return enc(s);
}

struct LangInitFixture : ::testing::Test {
  void SetUp() override {
    // Assigning a fresh Lang drops whatever language or key state an earlier test left behind,
    // before LANGINIT registers the texts again.
    lang() = Lang();
    LANGINIT(LangStart{});
  }
  void TearDown() override {
    lang() = Lang();
    // A test may switch to day-first dates, so MDY is restored and the next test starts from the
    // month-first form.
    setDateFormat(DateFormat::MDY);
    QLocale::setDefault(QLocale::c());
  }
  // Selects the language before reading the key, so after the call the global current language
  // stays at code.
  static QString text(const char* code, const char* key) {
    lang().SetLang(code);
    return lang().GetLangVar(key);
  }
};

}  // namespace

TEST_F(LangInitFixture, EveryKeyHasItsOwnTextInBothLanguages) {
  const auto texts = interfaceTexts();
  // The table size is pinned here, in the uniqueness check below and in the saved-file test, so
  // adding or removing a key means changing all three.
  ASSERT_EQ(texts.size(), 133u);
  EXPECT_EQ(lang().GetAvailLang(), QStringList({"EN", "DE"}));
  EXPECT_EQ(lang().GetLangNameById(1), "English");
  EXPECT_EQ(lang().GetLangNameById(2), "Deutsch");

  QSet<QString> keys;
  for (const InterfaceText& t : texts) {
    SCOPED_TRACE(t.key);
    keys.insert(t.key);
    const QString en = text("EN", t.key);
    const QString de = text("DE", t.key);
    EXPECT_FALSE(en.isEmpty());
    EXPECT_FALSE(de.isEmpty());
    // A null en or de field gives no expected text, and then only non-emptiness is checked.
    if (t.en) {
      EXPECT_EQ(en, QString::fromUtf8(t.en));
    }
    if (t.de) {
      EXPECT_EQ(de, QString::fromUtf8(t.de));
    }
    EXPECT_EQ(en.contains('#'), false);
  }
  // This equals the table size only when no key is registered twice.
  EXPECT_EQ(keys.size(), 133);
  // Fixed positions pin the table order, and the prefix test below depends on that order.
  EXPECT_EQ(QString(texts[0].key), "about");
  EXPECT_EQ(QString(texts[122].key), "waitopfinish");
  EXPECT_EQ(QString(texts[130].key), "bfcancel");
  EXPECT_EQ(QString(texts[132].key), "errsqlnoid");
}

TEST_F(LangInitFixture, TableHoldsExactly133Rows) {
  // The saved language file lists one line per stored key.
  QTemporaryDir dir;
  // SaveLang derives the file name from this path: with Kovrin.exe and EN it writes Kovrin_en.lng
  // into the same folder, here a temporary one.
  lang().setExecutablePath(dir.path() + "/Kovrin.exe");
  ASSERT_TRUE(lang().SaveLang("EN"));
  QFile f(dir.path() + "/Kovrin_en.lng");
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  int keyLines = 0;
  for (const QByteArray& line : f.readAll().split('\n')) {
    // Blank lines, lines starting with ';' and the line starting with EN# are not counted as key
    // lines.
    if (!line.isEmpty() && !line.startsWith(';') && !line.startsWith("EN#")) ++keyLines;
  }
  EXPECT_EQ(keyLines, 133);
}

TEST_F(LangInitFixture, PrefixKeysStayApart) {
  // Only the start is compared, because it is enough to tell errsqlrec's own text apart from the
  // text of errsqlrecs.
  EXPECT_EQ(text("EN", "errsqlrec").left(17), "No records found ");
  EXPECT_EQ(text("EN", "errsqlrecs").left(24), "Table inside database is");
  EXPECT_EQ(text("DE", "condbmark"), "Satz (de)markieren\tLeer");
  EXPECT_EQ(text("DE", "condbmarkdel"), QString::fromUtf8("Mark. S\u00e4tze l\u00f6schen"));
  // Three keys that share one text in each language must still resolve independently.
  for (const char* key : {"bsqlcap", "bmgrcap", "boutcap"}) {
    EXPECT_EQ(text("EN", key), "Search");
    EXPECT_EQ(text("DE", key), "Suche");
  }
  for (const char* key : {"besqlcap", "bemgrcap", "beoutcap"}) {
    EXPECT_EQ(text("EN", key), "Edit");
    EXPECT_EQ(text("DE", key), "Bearbeiten");
  }
  // Only the two known pairs begin one with the other, each shorter key
  // registered first; every key finds its own text.
  const auto texts = interfaceTexts();
  QStringList pairs;
  // Every ordered pair of keys is compared; a pair counts when key j starts with key i, and i must
  // then come earlier in the table.
  for (size_t i = 0; i < texts.size(); ++i) {
    for (size_t j = 0; j < texts.size(); ++j) {
      if (i != j && QString(texts[j].key).startsWith(texts[i].key)) {
        pairs << QString("%1<%2").arg(texts[i].key, texts[j].key);
        EXPECT_LT(i, j) << texts[i].key << " after " << texts[j].key;
      }
    }
    if (texts[i].en) {
      EXPECT_EQ(text("EN", texts[i].key), QString::fromUtf8(texts[i].en)) << texts[i].key;
    }
  }
  // The expected list follows the outer index, so errsqlrec sits before condbmark in the table.
  EXPECT_EQ(pairs, QStringList({"errsqlrec<errsqlrecs", "condbmark<condbmarkdel"}));
}

TEST_F(LangInitFixture, ExactTexts) {
  struct Case {
    const char* code;
    const char* key;
    QByteArray cp1252;
  };
  // A literal is split where a hex escape is followed by a hex-digit letter, as in "\xfc" "fe",
  // because otherwise the escape would take that letter too. The poplang rows show that the
  // language menu entry names the other language.
  const Case cases[] = {
      {"DE", "condbhelp", "Hilfe\t\tF1"},
      {"EN", "condbexit", "Exit\t\tEsc"},
      {"EN", "condbmarkdel", "Delete mark. records"},
      {"EN", "errsqlrec",
       "No records found inside Log4OM-Database wich are match the date range!\r\n\r\n"
       "Be sure you have set the date range and/or\r\nthe operator call accordingly."},
      {"EN", "errsqldll",
       "The necessary DLL 'libmysql.dll' was not found! \r\n\r\nTherefore MySQL was deactivated. "
       "Please install the DLL (v5.x, 32Bit) \r\nand then restart Kovrin.\r\nAlso make sure that "
       "you have a running MySQL-Server."},
      {"EN", "statselinfo", " Ready, select databases - Right click: Menu, F1: Help"},
      {"DE", "statselinfo", "Bereit, Datenbanken ausw\xe4hlen - Rechtsklick: Men\xfc, F1: Hilfe"},
      {"EN", "staterrinfo", " Error - Right click: Menu, F1: Help"},
      {"EN", "statchkinfo", " Checking databases ... - Please stand by."},
      {"DE", "statchkinfo",
       "Pr\xfc"
       "fe Datenbanken ... - Bitte warten."},
      {"EN", "statruninfo", "OK, SQLite-DB (v2) - Right click: Menu, F1: Help"},
      {"DE", "statruninfo", "OK, SQLite-DB (v2) - Rechtsklick: Men\xfc, F1: Hilfe"},
      {"EN", "tbrestime", "Time: "},
      {"DE", "tbreslupd", " Datens\xe4tze - Letztes Update: "},
      {"EN", "poplang", "Sprache"},
      {"DE", "poplang", "Language"},
      {"DE", "about",
       "\xdc"
       "ber..."},
      {"DE", "bhelptip",
       "\xd6"
       "ffnet die Hilfe."},
      {"DE", "errdatechk", "Das Start-Datum kann nicht gr\xf6sser sein als das End-Datum!"},
      {"EN", "erroutbackup",
       "The backup of the Output-Database and its CSV-File could not be made!\r\n\r\n"
       "Nothing was changed. Be sure you have write rights and free space in the working "
       "folder."},
      {"DE", "erroutbackup",
       "Die Sicherung der Ausgabe-Datenbank und ihrer CSV-Datei konnte nicht angelegt "
       "werden!\r\n\r\nEs wurde nichts ge\xe4ndert. Stelle sicher, dass du Schreibrechte und "
       "freien Platz im Arbeitsordner hast."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.code) + " " + c.key);
    EXPECT_EQ(cp1252(text(c.code, c.key)), c.cp1252);
  }
}

TEST(LangInit, ReadyTextNamesBackendAndVersion) {
  // As these two calls show, the first flag selects German and the second MySQL; the version
  // appears as (vN) in both languages.
  EXPECT_EQ(statRunInfo(false, true, 12), "OK, MySQL-DB (v12) - Right click: Menu, F1: Help");
  EXPECT_EQ(statRunInfo(true, false, 3),
            QString::fromUtf8("OK, SQLite-DB (v3) - Rechtsklick: Men\u00fc, F1: Hilfe"));

  lang() = Lang();
  // LANGINIT builds statruninfo from the start options, so with MySQL and version 5 the English
  // text reads MySQL-DB (v5); id 1 is English, as GetLangNameById shows above.
  LANGINIT(LangStart{.useMySql = true, .sqlVersion = 5});
  lang().SetLangById(1);
  EXPECT_EQ(T("statruninfo"), "OK, MySQL-DB (v5) - Right click: Menu, F1: Help");
  // Resets the global lang() by hand, because this plain TEST has no fixture to do it.
  lang() = Lang();
}

// The start language follows the layout the start-up code passes in, and is
// what LANGINIT returns for the caller to hold.
TEST(LangInit, StartsInTheLanguageOfTheLayoutItIsGiven) {
  struct Case {
    int layout;
    const char* code;
    DateFormat form;
  };
  // Layout 1031 gives DE and day-first dates, while 2055 and 1033 give EN and month-first dates.
  for (const Case& c : {Case{1031, "DE", DateFormat::DMY}, Case{2055, "EN", DateFormat::MDY},
                        Case{1033, "EN", DateFormat::MDY}}) {
    SCOPED_TRACE(c.layout);
    lang() = Lang();
    // LANGINIT returns the chosen code, and it also selects that language and sets the date
    // format.
    EXPECT_EQ(LANGINIT(LangStart{.keyboardLayout = c.layout}), c.code);
    EXPECT_EQ(lang().GetLang(), c.code);
    EXPECT_EQ(dateFormat(), c.form);
  }
  lang() = Lang();
  setDateFormat(DateFormat::MDY);
}

TEST_F(LangInitFixture, StartRuleByKeyboardLayout) {
  struct Case {
    int layout;
    int id;
    const char* code;
    DateFormat form;
    const char* date;  // 5 March 2024
    const char* bexit;
  };
  const Case cases[] = {
      {1031, 2, "DE", DateFormat::DMY, "05.03.2024", "Beenden"},
      {1033, 1, "EN", DateFormat::MDY, "03/05/2024", "Exit"},
      {2055, 1, "EN", DateFormat::MDY, "03/05/2024", "Exit"},
      {3079, 1, "EN", DateFormat::MDY, "03/05/2024", "Exit"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.layout);
    // Ids are 1 for EN and 2 for DE, so 3 - id below always picks the other language.
    EXPECT_EQ(startLanguageId(c.layout), c.id);
    // Start from the other language so that each case has to switch.
    lang().SetLangById(3 - c.id);
    // applyStartLanguage switches the language, date format and texts together: with 1031, 5 March
    // 2024 formats as 05.03.2024 and bexitcap reads Beenden.
    EXPECT_EQ(applyStartLanguage(c.layout), c.code);
    EXPECT_EQ(lang().GetLangId(), c.id);
    EXPECT_EQ(lang().GetLang(), c.code);
    EXPECT_EQ(dateFormat(), c.form);
    EXPECT_EQ(formatDate(QDate(2024, 3, 5)), c.date);
    EXPECT_EQ(T("bexitcap"), c.bexit);
  }
}

TEST(DateForm, FourDigitYearsAnd1980Epoch) {
  // Two-digit years 0 to 79 expand to 2000 to 2079, and 80 to 99 expand to 1980 to 1999.
  const std::pair<int, int> years[] = {{0, 2000}, {24, 2024}, {79, 2079}, {80, 1980}, {99, 1999}};
  for (const auto& [yy, year] : years) EXPECT_EQ(expandTwoDigitYear(yy), year) << yy;

  setDateFormat(DateFormat::DMY);
  EXPECT_EQ(dateFormatPattern(), "dd.MM.yyyy");
  EXPECT_EQ(formatDate(QDate(1985, 12, 1)), "01.12.1985");
  // Day and month take one or two digits and the year two or four; a two-digit year goes through
  // the same expansion, so 85 becomes 1985.
  EXPECT_EQ(parseDate("05.03.24"), QDate(2024, 3, 5));
  EXPECT_EQ(parseDate("5.3.85"), QDate(1985, 3, 5));
  EXPECT_EQ(parseDate("05.03.2024"), QDate(2024, 3, 5));
  // Only the current form is accepted, impossible days such as 31 February are refused, and a
  // three-digit year is invalid.
  EXPECT_FALSE(parseDate("03/05/2024").isValid());
  EXPECT_FALSE(parseDate("31.02.2024").isValid());
  EXPECT_FALSE(parseDate("05.03.224").isValid());

  setDateFormat(DateFormat::MDY);
  EXPECT_EQ(dateFormatPattern(), "MM/dd/yyyy");
  EXPECT_EQ(formatDate(QDate(2079, 1, 2)), "01/02/2079");
  // 80 and 79 fall on either side of the 1980 epoch.
  EXPECT_EQ(parseDate("03/05/80"), QDate(1980, 3, 5));
  EXPECT_EQ(parseDate("03/05/79"), QDate(2079, 3, 5));
  EXPECT_FALSE(parseDate("").isValid());
  EXPECT_FALSE(parseDate("ab/cd/efgh").isValid());
}
