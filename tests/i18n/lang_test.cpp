/*
 * Exercises Lang, which holds one row per key with a text cell for each registered language;
 * languages get ids from 1 in the order they are registered. Codes are trimmed and upper-cased,
 * and both lookups and AddLangVar match a key by prefix, so the order keys are added in decides
 * whether they stay separate. Failures either return false quietly or throw LangError, which
 * carries a subsystem, codes, an operation, a description and an argument. SetLang also switches
 * the default QLocale when the code matches exactly. Files named after the executable are saved as
 * windows-1252 with CR LF, ";" comment lines, a "CODE#Name#" header and "key#text#" lines, and
 * they are loaded back through the same rules.
 */
#include "i18n/lang.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <functional>

#include "support/qttest.h"

using namespace kovrin;

namespace {

// Encodes to windows-1252 bytes, so that a name's exact byte form can be compared.
QByteArray cp1252(const QString& s) {
  QStringEncoder enc("windows-1252");
  return enc(s);
}

// An ASSERT in this void helper only returns from the helper; the calling test carries on.
void writeBytes(const QString& path, const QByteArray& bytes) {
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write(bytes);
}

// Two languages, a few keys, English selected.
struct LangFixture : ::testing::Test {
  Lang l;
  // EN gets id 1 and DE id 2. Only "about" has a German text, and English is selected so that
  // lookups work.
  void SetUp() override {
    ASSERT_TRUE(l.AddLang("EN", "English"));
    ASSERT_TRUE(l.AddLang("DE", "Deutsch"));
    l.AddLangVar("EN", "about", "About...");
    l.AddLangVar("DE", "about", QString::fromUtf8("Über..."));
    l.AddLangVar("EN", "errsqlrec", "no records");
    l.AddLangVar("EN", "errsqlrecs", "table empty");
    l.AddLangVar("EN", "condbmark", "mark");
    l.AddLangVar("EN", "condbmarkdel", "delete marked");
    l.SetLangById(1);
  }
};

}  // namespace

// A lookup returns the first row whose key begins with the trimmed key, so "errsql" lands on
// errsqlrec and "ab" on about.
TEST_F(LangFixture, ShorterKeyRegisteredFirstKeepsBothApart) {
  EXPECT_EQ(l.GetLangVar("errsqlrec"), "no records");
  EXPECT_EQ(l.GetLangVar("errsqlrecs"), "table empty");
  EXPECT_EQ(l.GetLangVar("condbmark"), "mark");
  EXPECT_EQ(l.GetLangVar("condbmarkdel"), "delete marked");
  // A prefix of a key finds the first key that begins with it.
  EXPECT_EQ(l.GetLangVar("errsql"), "no records");
  EXPECT_EQ(l.GetLangVar("ab"), "About...");
}

// Adding "errsqlrec" after "errsqlrecs" prefix-matches the longer row and replaces its text
// instead of adding a row, so both keys now read "no records".
TEST(Lang, ShorterKeyRegisteredLastOverwritesTheLongerOne) {
  Lang l;
  l.AddLang("EN");
  l.AddLangVar("EN", "errsqlrecs", "table empty");
  l.AddLangVar("EN", "errsqlrec", "no records");  // finds "errsqlrecs"' row
  l.AddLangVar("EN", "condbmarkdel", "delete marked");
  l.AddLangVar("EN", "condbmark", "mark");
  l.SetLangById(1);
  EXPECT_EQ(l.GetLangVar("errsqlrecs"), "no records");
  EXPECT_EQ(l.GetLangVar("errsqlrec"), "no records");
  EXPECT_EQ(l.GetLangVar("condbmarkdel"), "mark");
  EXPECT_EQ(l.GetLangVar("condbmark"), "mark");
}

// A blank key trims to empty, which is a prefix of every key, so the first row wins. " about" is
// stored as given, but lookups trim, so "about" is found first.
TEST_F(LangFixture, GetLangVarTrimsTheKeyAndEmptyKeyGivesTheFirst) {
  EXPECT_EQ(l.GetLangVar("  about  "), "About...");
  EXPECT_EQ(l.GetLangVar(""), "About...");
  EXPECT_EQ(l.GetLangVar("   "), "About...");
  // AddLangVar keeps the key as passed: " about" is a key of its own.
  l.AddLangVar("EN", " about", "other");
  EXPECT_EQ(l.GetLangVar(" about"), "About...");
  l.SetLangById(2);
  EXPECT_EQ(l.GetLangVar("about"), QString::fromUtf8("Über..."));
}

// DE has no text for errsqlrec. FR becomes id 3 with only empty cells.
TEST_F(LangFixture, TextOfOneLanguageOnlyIsEmptyInTheOther) {
  l.SetLangById(2);
  EXPECT_EQ(l.GetLangVar("errsqlrec"), "");
  l.AddLang("FR");  // a new language gets an empty cell in every row
  l.SetLangById(3);
  EXPECT_EQ(l.GetLangVar("about"), "");
}

// The code "en" is accepted in lower case, and each literal backslash-n becomes CR LF.
TEST_F(LangFixture, BackslashNBecomesCrLf) {
  ASSERT_TRUE(l.AddLangVar("EN", "two", "first\\nsecond\\n"));
  EXPECT_EQ(l.GetLangVar("two"), "first\r\nsecond\r\n");
  ASSERT_TRUE(l.SetLangVar("en", "two", "a\\nb"));
  EXPECT_EQ(l.GetLangVar("two"), "a\r\nb");
}

TEST_F(LangFixture, SetLangVarReplacesTheText) {
  ASSERT_TRUE(l.SetLangVar(" en ", "about", "new"));
  EXPECT_EQ(l.GetLangVar("about"), "new");
}

// Every case runs against the same fixture object, so the checks after each call also show that no
// earlier refusal left a language or the "newkey" row behind.
TEST_F(LangFixture, QuietRefusalsChangeNothing) {
  struct Case {
    const char* what;
    std::function<bool(Lang&)> call;
  };
  const Case cases[] = {
      {"AddLang empty", [](Lang& x) { return x.AddLang(""); }},
      {"AddLang blank", [](Lang& x) { return x.AddLang("   "); }},
      {"AddLang missing", [](Lang& x) { return x.AddLang(QVariant()); }},
      {"AddLangVar blank code", [](Lang& x) { return x.AddLangVar(" ", "about", "x"); }},
      {"AddLangVar missing code", [](Lang& x) { return x.AddLangVar(QVariant(), "about", "x"); }},
      {"AddLangVar unknown code", [](Lang& x) { return x.AddLangVar("FR", "newkey", "x"); }},
      {"SetLangVar blank code", [](Lang& x) { return x.SetLangVar("", "about", "x"); }},
      {"SetLangVar unknown code", [](Lang& x) { return x.SetLangVar("FR", "about", "x"); }},
      {"SaveLang unknown code", [](Lang& x) { return x.SaveLang("FR"); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_FALSE(c.call(l));
    EXPECT_EQ(l.GetAvailLang(), QStringList({"EN", "DE"}));
    EXPECT_EQ(l.GetLangVar("about"), "About...");
    EXPECT_THROW(l.GetLangVar("newkey"), LangError);
  }
}

// Each case builds a fresh Lang, runs its setup, and must throw LangError from the call. The empty
// .lng file is written into a shared temp folder that is removed at the end.
TEST(Lang, InternalErrorsCarryTheirRecord) {
  const QString tmp = QDir::tempPath() + "/kovrin_i18n_empty";
  QDir().mkpath(tmp);
  writeBytes(tmp + "/Kovrin_en.lng", QByteArray());

  struct Case {
    const char* what;
    std::function<void(Lang&)> setup;
    std::function<void(Lang&)> call;
    int subCode;
    const char* operation;
    const char* description;
    QVariant argument;
  };
  // The setups are: nothing at all, languages registered with none selected, and the same with EN
  // selected.
  auto none = [](Lang&) {};
  auto registered = [](Lang& x) {
    x.AddLang("EN");
    x.AddLang("DE");
    x.AddLangVar("EN", "about", "About...");
  };
  auto selected = [registered](Lang& x) {
    registered(x);
    x.SetLangById(1);
  };
  // The recorded argument is what the code had at the point of failure: the code trimmed and
  // upper-cased as "FR", the unknown key trimmed to "nokey", but " about" untrimmed when no
  // language is selected, and the file path with native separators.
  const Case cases[] = {
      {"max id, no language", none, [](Lang& x) { x.GetMaxLangId(); }, 19, "LANG:GetLangVar",
       "Could not find any language", QStringList()},
      {"id above", registered, [](Lang& x) { x.SetLangById(3); }, 19, "LANG:SetLang",
       "Could not find language", 3},
      {"id below", registered, [](Lang& x) { x.SetLangById(0); }, 19, "LANG:SetLang",
       "Could not find language", 0},
      {"unknown code", registered, [](Lang& x) { x.SetLang(" fr "); }, 19, "LANG:SetLang",
       "Could not find language", QString("FR")},
      {"key not a text", selected, [](Lang& x) { x.GetLangVar(QVariant(5)); }, 1, "LANG:GetLangVar",
       "Type mismatch", 5},
      {"key, no language", none, [](Lang& x) { x.GetLangVar("about"); }, 19, "LANG:GetLangVar",
       "Could not find any language", QString("about")},
      {"key, none selected", registered, [](Lang& x) { x.GetLangVar(" about"); }, 16,
       "LANG:GetLangVar", "No language set", QString(" about")},
      {"unknown key", selected, [](Lang& x) { x.GetLangVar("  nokey "); }, 16, "LANG:GetLangVar",
       "Language variable not found", QString("nokey")},
      {"SetLangVar unknown key", selected, [](Lang& x) { x.SetLangVar("EN", "nokey", "x"); }, 1,
       "LANG:SetLangVar", "LangVar not found", QString("nokey")},
      {"empty language file", [&](Lang& x) { x.setExecutablePath(tmp + "/Kovrin.exe"); },
       [](Lang& x) { x.LoadLang("EN"); }, 23, "LANG:LoadLang", "Could not read file",
       QDir::toNativeSeparators(tmp + "/Kovrin_en.lng")},
  };
  // ADD_FAILURE is reached only if the call returns without throwing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lang l;
    c.setup(l);
    try {
      c.call(l);
      ADD_FAILURE() << "no error raised";
    } catch (const LangError& e) {
      EXPECT_EQ(e.subsystem, "BASE");
      EXPECT_EQ(e.genCode, 13);
      EXPECT_EQ(e.subCode, c.subCode);
      EXPECT_EQ(e.operation, c.operation);
      EXPECT_EQ(e.description, c.description);
      EXPECT_EQ(e.argument, c.argument);
      // what() has to include the description, so a caught error can be reported as plain text.
      EXPECT_NE(std::string(e.what()).find(c.description), std::string::npos);
    }
  }
  QDir(tmp).removeRecursively();
}

// Codes are trimmed and upper-cased, and names are trimmed. With no name or a blank one, EN and CZ
// get a built-in name, while the unknown FR gets its code as passed in lower case.
TEST(Lang, AddLangDisplayNames) {
  Lang l;
  EXPECT_TRUE(l.AddLang(" en "));
  EXPECT_TRUE(l.AddLang("DE", "  Germanic "));
  EXPECT_TRUE(l.AddLang("cz", "   "));
  EXPECT_TRUE(l.AddLang("Fr"));
  EXPECT_EQ(l.GetAvailLang(), QStringList({"EN", "DE", "CZ", "FR"}));
  EXPECT_EQ(l.GetLangNameById(1), "English");
  EXPECT_EQ(l.GetLangNameById(2), "Germanic");
  EXPECT_EQ(l.GetLangNameById(3), QString::fromUtf8("Ce\u0161tina"));
  // The built-in Czech name has to be representable in windows-1252, because language files are
  // saved in that encoding.
  EXPECT_EQ(cp1252(l.GetLangNameById(3)), QByteArray("Ce\x9atina"));
  EXPECT_EQ(l.GetLangNameById(4), "fr");
  EXPECT_EQ(l.GetMaxLangId(), 4);

  // Registering a known code again only renames it.
  l.AddLangVar("DE", "about", "Info");
  // Registering DE again keeps its id and its texts; the empty name restores the built-in
  // "Deutsch" in place of "Germanic".
  EXPECT_TRUE(l.AddLang("de", ""));
  EXPECT_EQ(l.GetMaxLangId(), 4);
  EXPECT_EQ(l.GetLangById(2), "DE");
  EXPECT_EQ(l.GetLangNameById(2), "Deutsch");
  l.SetLangById(2);
  EXPECT_EQ(l.GetLangVar("about"), "Info");
}

// With no argument, the id means the current language; ids outside 1..count give "". GetLangName
// matches a code by its trimmed prefix, so " d " finds DE. A Lang with nothing selected reports id
// 0 and empty strings.
TEST_F(LangFixture, IdsCodesAndNames) {
  EXPECT_EQ(l.GetLangById(), "EN");
  EXPECT_EQ(l.GetLangById(2), "DE");
  EXPECT_EQ(l.GetLangById(0), "");
  EXPECT_EQ(l.GetLangById(3), "");
  EXPECT_EQ(l.GetLangNameById(), "English");
  EXPECT_EQ(l.GetLangNameById(3), "");
  EXPECT_EQ(l.GetLangName(), "English");
  EXPECT_EQ(l.GetLangName(" d "), "Deutsch");
  EXPECT_EQ(l.GetLangName("FR"), "");

  Lang fresh;
  fresh.AddLang("EN");
  EXPECT_EQ(fresh.GetLangId(), 0);
  EXPECT_EQ(fresh.GetLang(), "");
  EXPECT_EQ(fresh.GetLangNameById(), "");
}

// A blank code prefix-matches the first language. The default locale is set to French first, so
// the checks after each call show whether the platform texts were switched.
TEST_F(LangFixture, SelectionAndPlatformTexts) {
  EXPECT_EQ(l.SetLangById(), 1);
  EXPECT_EQ(l.SetLang("  "), "EN");
  EXPECT_EQ(l.GetLangId(), 1);

  // Only an exact code switches the locale, so "e" selects EN and leaves French in place. FR has
  // no platform texts of its own, so the locale stays Czech. The C locale is restored at the end
  // so that later tests start from a known state.
  QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
  // "E" finds "EN", but the platform switch wants the exact code.
  EXPECT_EQ(l.SetLang("e"), "EN");
  EXPECT_EQ(QLocale().language(), QLocale::French);
  EXPECT_EQ(l.SetLang(" de "), "DE");
  EXPECT_EQ(l.GetLangId(), 2);
  EXPECT_EQ(QLocale().language(), QLocale::German);
  EXPECT_EQ(l.SetLangById(1), 1);
  EXPECT_EQ(l.GetLang(), "EN");
  EXPECT_EQ(QLocale().language(), QLocale::English);

  l.AddLang("CZ");
  l.AddLang("FR");
  l.SetLangById(3);
  EXPECT_EQ(QLocale().language(), QLocale::Czech);
  l.SetLangById(4);  // no platform texts of its own: stays Czech
  EXPECT_EQ(QLocale().language(), QLocale::Czech);
  EXPECT_EQ(l.GetLang(), "FR");
  QLocale::setDefault(QLocale::c());
}

// ---- language files

struct LangFileFixture : LangFixture {
  // The temp folder is deleted with the fixture, and the executable path points inside it so every
  // file the tests write stays there.
  QTemporaryDir dir;
  QStringList warnings;
  void SetUp() override {
    LangFixture::SetUp();
    ASSERT_TRUE(dir.isValid());
    l.setExecutablePath(dir.path() + "/Kovrin.exe");
    // Warnings are recorded as "title|text" rather than shown.
    l.setWarningHandler(
        [this](const QString& text, const QString& title) { warnings << title + "|" + text; });
  }
  // Native separators, because the paths Lang reports in its warnings and errors use them.
  QString file(const char* name) const { return QDir::toNativeSeparators(dir.path() + "/" + name); }
};

// The file is the executable's base name plus "_", the lower-case code and ".lng", in the same
// folder. A three-letter extension such as ".exe" is dropped first.
TEST_F(LangFileFixture, FilePathBesideTheExecutable) {
  EXPECT_EQ(l.languageFilePath("DE"), file("Kovrin_de.lng"));
  // A name without a three-letter extension stays whole.
  l.setExecutablePath(dir.path() + "/Kovrin");
  EXPECT_EQ(l.languageFilePath("EN"), file("Kovrin_en.lng"));
}

// Seven keys (five from the fixture plus umlaut and lines) follow four header lines, and two
// closing lines come after them, which makes 13 lines. DMY is set so that the header date matches
// formatDate; MDY is set again at the end.
TEST_F(LangFileFixture, SavedFileLayoutInWindows1252WithCrLf) {
  l.AddLangVar("EN", "umlaut", QString::fromUtf8("Men\u00fc"));
  l.AddLangVar("EN", "lines", "one\\ntwo");
  setDateFormat(DateFormat::DMY);
  ASSERT_TRUE(l.SaveLang(" en "));
  const QByteArray bytes = test::readFile(file("Kovrin_en.lng"));
  ASSERT_FALSE(bytes.isEmpty());
  EXPECT_TRUE(bytes.endsWith("\r\n"));
  EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));  // every line ends with CR LF

  // Splitting on LF leaves an empty last element, and chop removes the CR from each line.
  QList<QByteArray> lines = bytes.split('\n');
  lines.removeLast();
  for (QByteArray& line : lines) line.chop(1);
  ASSERT_EQ(lines.size(), 13);
  const QByteArray head =
      ";File: Kovrin_en.lng, created on " + formatDate(QDate::currentDate()).toLatin1() + " / ";
  EXPECT_TRUE(lines[0].startsWith(head)) << lines[0].constData();
  EXPECT_TRUE(lines[0].endsWith(
      " by " + QDir::toNativeSeparators(dir.path() + "/Kovrin.exe").toLocal8Bit()));
  EXPECT_EQ(lines[1], ";");
  EXPECT_EQ(lines[2], "EN#English#");
  EXPECT_EQ(lines[3], ";");
  EXPECT_EQ(lines[4], "about#About...#");
  EXPECT_EQ(lines[5], "errsqlrec#no records#");
  // ü is written as a single windows-1252 byte, and CR LF inside a text goes back to a literal
  // backslash-n.
  EXPECT_EQ(lines[9], "umlaut#Men\xfc#");
  EXPECT_EQ(lines[10], "lines#one\\ntwo#");
  EXPECT_EQ(lines[11], ";");
  EXPECT_EQ(lines[12], ";End of language definitions.");
  setDateFormat(DateFormat::MDY);
}

// With no keys, a comment names the code in the form it was passed, and the header shows FR with
// its fallback name "fr".
TEST_F(LangFileFixture, FileWithoutKeysSaysSo) {
  Lang empty;
  empty.setExecutablePath(dir.path() + "/Kovrin.exe");
  empty.AddLang("FR");
  ASSERT_TRUE(empty.SaveLang("fr"));
  const QByteArray bytes = test::readFile(file("Kovrin_fr.lng"));
  EXPECT_NE(bytes.indexOf("\r\nFR#fr#\r\n;\r\n;No language vars for 'fr' found!\r\n;\r\n;End"), -1);
}

// "#" separates the fields, so a text that contains it cannot be read back, and texts that are
// empty are skipped on loading. Tabs, blanks at either end and CR LF pairs survive.
TEST_F(LangFileFixture, RoundTripKeepsTextsExceptHashAndEmpty) {
  struct Case {
    const char* key;
    QString text;
    bool comesBack;
  };
  const Case cases[] = {
      {"tabs", "Help\t\tF1", true},
      {"blanks", "  leading and trailing  ", true},
      {"breaks", "one\r\n\r\ntwo", true},
      {"umlauts", QString::fromUtf8("Gr\u00f6sse \u00fcber \u00c4rger \u00df"), true},
      {"hash", "a # b", false},
      {"empty", "", false},
  };
  l.SetLangVar("DE", "about", "x");
  for (const Case& c : cases) l.AddLangVar("DE", c.key, c.text);
  ASSERT_TRUE(l.SaveLang("DE"));

  // Loading into an empty Lang registers DE from the file's header line with the built-in name.
  Lang back;  // no language registered: the header line registers it
  back.setExecutablePath(dir.path() + "/Kovrin.exe");
  ASSERT_TRUE(back.LoadLang("de"));
  EXPECT_EQ(back.GetAvailLang(), QStringList({"DE"}));
  EXPECT_EQ(back.GetLangNameById(1), "Deutsch");
  back.SetLangById(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    if (c.comesBack) {
      EXPECT_EQ(back.GetLangVar(c.key), c.text);
    } else {
      EXPECT_THROW(back.GetLangVar(c.key), LangError);
    }
  }
  // Keys without a German text were written as empty texts and skipped too.
  EXPECT_THROW(back.GetLangVar("errsqlrec"), LangError);
  EXPECT_EQ(back.GetLangVar("about"), "x");
}

// Lines before the header are ignored, and the header's code and name are trimmed. A line of three
// characters and a ";" comment after blanks are skipped, a lone LF also ends a line, and a second
// header is ignored.
TEST_F(LangFileFixture, LoadRulesOnAHandWrittenFile) {
  writeBytes(file("Kovrin_fr.lng"),
             ";comment#with#two#\r\n"
             "about#Ignored before the header#\r\n"
             "  FR#Fran\xe7"
             "ais#  \r\n"
             "z#b\r\n"                       // three characters: skipped
             "   ;about#commented out#\r\n"  // comment after blanks
             "about#\xc0 propos#\r\n"
             "newkey#line\\nbreak#\n"  // a bare LF ends a line too
             "fr#Other name#\r\n");    // a second header changes nothing
  // The file is loaded into the fixture's Lang, so FR becomes id 3 next to EN and DE.
  ASSERT_TRUE(l.LoadLang("fr"));
  EXPECT_EQ(l.GetAvailLang(), QStringList({"EN", "DE", "FR"}));
  EXPECT_EQ(l.GetLangNameById(3), QString::fromUtf8("Fran\u00e7ais"));
  l.SetLangById(3);
  EXPECT_EQ(l.GetLangVar("about"), QString::fromUtf8("\u00c0 propos"));
  EXPECT_EQ(l.GetLangVar("newkey"), "line\r\nbreak");
  EXPECT_THROW(l.GetLangVar("z"), LangError);
  // The other languages kept their texts and got an empty cell for the new key.
  l.SetLangById(1);
  EXPECT_EQ(l.GetLangVar("about"), "About...");
  EXPECT_EQ(l.GetLangVar("newkey"), "");
  EXPECT_TRUE(warnings.isEmpty());
}

// A missing file and a folder that cannot be written both return false and send one "Warning"
// through the handler. SaveLang() with no argument saves the current language, EN.
TEST_F(LangFileFixture, MissingOrUnwritableFileWarns) {
  EXPECT_FALSE(l.LoadLang("DE"));
  ASSERT_EQ(warnings.size(), 1);
  EXPECT_EQ(warnings[0], "Warning|WARNING:\r\nCould not find file: " + file("Kovrin_de.lng"));

  l.setExecutablePath(dir.path() + "/missing/Kovrin.exe");
  EXPECT_FALSE(l.SaveLang());
  ASSERT_EQ(warnings.size(), 2);
  EXPECT_EQ(warnings[1], "Warning|WARNING:\r\nCould not save file: " +
                             QDir::toNativeSeparators(dir.path() + "/missing/Kovrin_en.lng"));
}
