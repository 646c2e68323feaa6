// The RTF reader's core on small documents: text, tables, fields, damaged
// input. Plain C++, so the Windows leg runs it too.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "help/rtf.h"

using namespace kovrin;

namespace {

// Parses with default limits and flattens the document to one string, so each table case compares
// a single value.
std::string textOf(std::string_view rtf) {
  return rtf::plainText(rtf::parse(rtf));
}

}  // namespace

// One table row: name becomes the test's suffix, rtf is the input and text the expected plain
// text, with paragraphs as "\n", \line as U+2028 and cells as tabs.
struct TextCase {
  const char* name;
  std::string rtf;
  std::string text;
};

// The parameterised fixture; each TextCase below becomes one test.
class RtfText : public ::testing::TestWithParam<TextCase> {};

// The RTF source is streamed on failure, since the case name alone does not show the input.
TEST_P(RtfText, ReadsTheText) {
  EXPECT_EQ(textOf(GetParam().rtf), GetParam().text) << GetParam().rtf;
}

INSTANTIATE_TEST_SUITE_P(
    Documents, RtfText,
    ::testing::Values(
        TextCase{"plain", "{\\rtf1\\ansi Hello world}", "Hello world"},
        TextCase{"paragraphs", "{\\rtf1 one\\par two\\par}", "one\ntwo"},
        TextCase{"emptyLinesKept", "{\\rtf1 a\\par\\par\\par b}", "a\n\n\nb"},
        TextCase{"lineBreakAndTab", "{\\rtf1 a\\line b\\tab c}", "a\u2028b\tc"},
        TextCase{"delimiterSpaceEaten", "{\\rtf1\\b bold\\b0  normal}", "bold normal"},
        TextCase{"hexEscapesCp1252", "{\\rtf1\\ansi\\ansicpg1252 \\'e4\\'f6\\'fc\\'df\\'80\\'96}",
                 "äöüß€–"},
        TextCase{"unicodeSkipsFallback", "{\\rtf1\\uc1 \\u8364?x}", "€x"},
        TextCase{"unicodeNegative", "{\\rtf1 \\u-3843?}", "\uF0FD"},
        TextCase{"unicodeUc2SkipsHexToo", "{\\rtf1\\uc2 \\u20320\\'c4\\'e3z}", "你z"},
        TextCase{"unicodeSkipStopsAtGroupEnd", "{\\rtf1 {\\u8364}x}", "€x"},
        TextCase{"surrogatePair", "{\\rtf1 \\u-10179?\\u-8704?}", "😀"},
        TextCase{"loneSurrogate", "{\\rtf1 \\u-10179?x}", "\uFFFDx"},
        TextCase{"escapedSymbols", "{\\rtf1 C:\\\\dir\\\\ \\{x\\}}", "C:\\dir\\ {x}"},
        TextCase{"nbspAndHyphens", "{\\rtf1 a\\~b\\-c\\_d}", "a\u00A0bc\u2011d"},
        TextCase{"namedCharacters",
                 "{\\rtf1 \\lquote x\\rquote  \\ldblquote y\\rdblquote  \\emdash\\bullet}",
                 "‘x’ “y” —•"},
        TextCase{"fontAndColourTablesHidden",
                 "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}}{\\colortbl ;\\red1\\green2\\blue3;}Text}",
                 "Text"},
        TextCase{"unknownIgnorableSkipped", "{\\rtf1 a{\\*\\unknownthing secret}b}", "ab"},
        TextCase{"knownDestinationsSkipped",
                 "{\\rtf1{\\info{\\title T}{\\author A}}{\\stylesheet{\\s0 Normal;}}"
                 "{\\pict\\pngblip 89504e47}{\\header H}x}",
                 "x"},
        TextCase{"unknownWordIgnored", "{\\rtf1 a\\frobnicate42 b}", "ab"},
        TextCase{"binarySkipped", "{\\rtf1 a\\bin3 {}\\b}", "ab"},
        TextCase{
            "fieldShowsResult",
            "{\\rtf1 go {\\field{\\*\\fldinst{HYPERLINK \"http://x.org/\"}}{\\fldrslt{here}}} now}",
            "go here now"},
        TextCase{"newlinesInSourceIgnored", "{\\rtf1 a\r\nb\nc}", "abc"},
        TextCase{"escapedNewlineIsParagraph", "{\\rtf1 a\\\nb}", "a\nb"},
        TextCase{"tableCells", "{\\rtf1 a\\cell b\\cell\\row c}", "a\tb\t\nc"},
        // Damaged and user-edited files: read as far as they go.
        TextCase{"missingClosingBraces", "{\\rtf1 {\\b open", "open"},
        TextCase{"strayClosingBraces", "{\\rtf1 a}}} b", "a b"},
        TextCase{"truncatedHex", "{\\rtf1 a\\'4", "a"},
        TextCase{"badHex", "{\\rtf1 a\\'zzb}", "azzb"},
        TextCase{"backslashAtEnd", "{\\rtf1 a\\", "a"},
        TextCase{"hugeParameter", "{\\rtf1\\fs99999999999999999999 a\\uc99999999 b}", "ab"},
        TextCase{"hugeBinLength", "{\\rtf1 a\\bin99999999999 xyz}", "a"},
        TextCase{"zeroBytesIgnored", std::string("{\\rtf1 a\0b}\0", 12), "ab"},
        TextCase{"notRtfShownAsText", "Just text\r\nsecond line \xe4", "Just text\nsecond line ä"},
        TextCase{"empty", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

// 200000 opening and closing braces around "x"; the reader must get through all of them and still
// keep the inner text and the space before y.
TEST(Rtf, DeepNestingCostsNothingAndKeepsTheText) {
  std::string deep = "{\\rtf1 ";
  deep += std::string(200000, '{') + "x" + std::string(200000, '}') + " y}";
  EXPECT_EQ(textOf(deep), "x y");
}

// \deff1 sets the default font, fonts are stored in table order, and the \*\panose group inside f1
// is skipped so that only "Arial" is left as the name.
TEST(Rtf, FontAndColourTables) {
  const rtf::Document d = rtf::parse(
      "{\\rtf1\\deff1{\\fonttbl{\\f0\\froman\\fcharset0 Times New Roman;}{\\f1\\fswiss{\\*\\panose "
      "020b0604020202020204}Arial;}{\\f2 Gro\\'df;}}"
      "{\\colortbl ;\\red0\\green77\\blue187;\\red255\\green0\\blue0;}x}");
  EXPECT_EQ(d.defaultFont, 1);
  ASSERT_EQ(d.fonts.size(), 3u);
  EXPECT_EQ(d.fonts[0].name, "Times New Roman");
  EXPECT_EQ(d.fonts[1].name, "Arial");
  EXPECT_EQ(d.fonts[2].name, "Groß");
  // The colour table's leading empty entry counts as index 0 and is automatic, so \cfN indexes
  // this vector directly.
  ASSERT_EQ(d.colors.size(), 3u);
  EXPECT_TRUE(d.colors[0].automatic);
  EXPECT_FALSE(d.colors[1].automatic);
  EXPECT_EQ(d.colors[1].green, 77);
  EXPECT_EQ(d.colors[1].blue, 187);
  EXPECT_EQ(d.colors[2].red, 255);
}

// Covers quoted and bare targets, a keyword in any case, \l giving a "#" bookmark, a switch after
// the target being ignored, other field kinds and a missing target giving "", and an unclosed
// quote taking the rest of the text.
TEST(Rtf, HyperlinkTargets) {
  struct Case {
    const char* instruction;
    const char* target;
  };
  const Case cases[] = {
      {"HYPERLINK \"https://www.example.org/kovrin/\"", "https://www.example.org/kovrin/"},
      {" HYPERLINK https://a.example/b ", "https://a.example/b"},
      {"hyperlink \"mailto:x@example.org\"", "mailto:x@example.org"},
      {"HYPERLINK \\l \"mark\"", "#mark"},
      {"HYPERLINK \"doc.rtf\" \\o \"tip\"", "doc.rtf"},
      {"PAGEREF x", ""},
      {"HYPERLINK", ""},
      {"HYPERLINK \"unclosed", "unclosed"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(rtf::hyperlinkTarget(c.instruction), c.target) << c.instruction;
}

// Each field's target is read once; its result runs point at it, the text
// around them at none.
TEST(Rtf, FieldResultsPointAtTheirLink) {
  // Field one has two result groups and field two has one; the PAGEREF field adds no entry to
  // links. A run's format.link is an index into links.
  const rtf::Document d = rtf::parse(
      "{\\rtf1 a{\\field{\\*\\fldinst HYPERLINK \"http://one/\"}{\\fldrslt x}{\\fldrslt y}}b"
      "{\\field{\\*\\fldinst HYPERLINK \"http://two/\"}{\\fldrslt z}}"
      "{\\field{\\*\\fldinst PAGEREF p}{\\fldrslt 3}}}");
  EXPECT_EQ(d.links, (std::vector<std::string>{"http://one/", "http://two/"}));
  std::vector<std::pair<std::string, int>> runs;
  // Pairs each run's text with its link index, so adjacent results of one field show up merged as
  // "xy".
  for (const rtf::Run& r : d.paragraphs.at(0).runs) runs.emplace_back(r.text, r.format.link);
  EXPECT_EQ(runs, (std::vector<std::pair<std::string, int>>{
                      {"a", -1}, {"xy", 0}, {"b", -1}, {"z", 1}, {"3", -1}}));
}

// 3,000,000,000 does not fit the 32 bits of a long on Windows, nor an int:
// a parameter stops growing at a cap instead of turning negative or small.
TEST(Rtf, ParametersAreCappedBeforeTheyOverflow) {
  // A capped \bin length still skips beyond the end of the input, so only "a" is left.
  EXPECT_EQ(textOf("{\\rtf1 a\\bin3000000000 xyz}"), "a");
  // 4294967297 is 2^32 + 1 and 4294967361 is 2^32 + 65, so truncating to 32 bits would give colour
  // 1 and 'A'. The expectations below show a cap instead: a colour past any table and U+FFFD.
  const rtf::Document d =
      rtf::parse("{\\rtf1\\fs3000000000 x\\fs-3000000000 y\\cf4294967297 z\\u4294967361 w}");
  const auto& runs = d.paragraphs.at(0).runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].text, "x");
  EXPECT_EQ(runs[0].format.halfPoints, 1000);  // the largest size there is
  EXPECT_EQ(runs[1].text, "y");
  EXPECT_EQ(runs[1].format.halfPoints, 24);  // no size: the default
  EXPECT_EQ(runs[2].text, "z\uFFFD");
  EXPECT_GE(runs[2].format.color, 1000000000);  // past any colour table
}

// Groups deeper than the reader keeps a state for share their parent's, but
// a destination started in one ends with its group: what follows is text.
TEST(Rtf, DestinationsPastTheDepthLimitEndWithTheirGroup) {
  // inner is wrapped in depth braces; text is what must come out before " end".
  struct Case {
    const char* name;
    std::string inner;
    std::string text;
  };
  const Case cases[] = {
      {"ignorable", "{\\*\\xyz hidden}visible", "visible"},
      {"known", "{\\info{\\title T}{\\author A}}visible", "visible"},
      {"nestedInSkipped", "{\\*\\xyz a{\\b b}{\\*\\q c}}visible", "visible"},
      {"twoInARow", "{\\*\\xyz a}{\\header b}visible", "visible"},
      {"fontTable", "{\\fonttbl{\\f0 Arial;}}visible", "visible"},
      {"colourTable", "{\\colortbl ;\\red1\\green2\\blue3;}visible", "visible"},
      {"field", "{\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt link}} after",
       "link after"},
  };
  // Both depths lie past the depth the reader keeps state for, according to the comment above;
  // 100000 also checks that a very deep nest does not exhaust anything.
  for (const std::size_t depth : {std::size_t(600), std::size_t(100000)}) {
    for (const Case& c : cases) {
      const rtf::Document d = rtf::parse("{\\rtf1 " + std::string(depth, '{') + c.inner +
                                         std::string(depth, '}') + " end}");
      EXPECT_EQ(rtf::plainText(d), c.text + " end") << c.name << " at " << depth;
      // The link must stop at the end of the field group: "link" points at link 0, and " after
      // end" points at none.
      if (std::string(c.name) == "field") {
        const auto& runs = d.paragraphs.at(0).runs;
        ASSERT_EQ(runs.size(), 2u);
        EXPECT_EQ(runs[0].format.link, 0);
        EXPECT_EQ(runs[1].format.link, -1);
      }
      // A font table that starts beyond the depth limit is still recorded.
      if (std::string(c.name) == "fontTable") {
        ASSERT_EQ(d.fonts.size(), 1u);
        EXPECT_EQ(d.fonts[0].name, "Arial");
      }
    }
  }
}

// The code page that \ansicpg names decides what \'hh and 8-bit text bytes
// mean; a font's \fcharset or \cpg overrides it for the text in that font,
// and the default and symbol charsets leave it in force, as a rich-edit box
// reads them. They were read as code page 1252 whatever the file said.
TEST(Rtf, CodePagesOfTheFileAndItsFonts) {
  struct Case {
    const char* name;
    std::string rtf;
    std::string text;
  };
  // In fcharset0Over1251, f2 is not in the table and the expected text reads its byte as ä, like
  // f0. \pc selects the PC code page, in which 0x84 and 0x81 are ä and ü. The font-name case
  // yields no text, because the font table is hidden.
  const Case cases[] = {
      {"ansicpg1251", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8}", "При"},
      {"rawBytes1251", "{\\rtf1\\ansi\\ansicpg1251 \xcf\xf0\xe8}", "При"},
      {"fcharset204",
       "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}{\\f1\\fcharset0 Arial;}}"
       "\\'cf\\'f0\\'e8 {\\f1 \\'e4}}",
       "При ä"},
      {"fcharset0Over1251",
       "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset1 X;}}"
       "\\f0\\'e4\\f1\\'e4\\f2\\'e4}",
       "äдä"},
      {"defaultCharsetKeepsAnsicpg",
       "{\\rtf1\\ansi\\ansicpg1251{\\fonttbl{\\f0\\fcharset1 X;}{\\f1\\fcharset2 Symbol;}}"
       "\\f0\\'e4{\\f1\\'e4}}",
       "дд"},
      {"fontCodePage", "{\\rtf1{\\fonttbl{\\f0\\cpg1250 Arial;}}\\f0\\'b9\\'e8}", "ąč"},
      {"greekAndTurkish",
       "{\\rtf1{\\fonttbl{\\f0\\fcharset161 A;}{\\f1\\fcharset162 B;}}\\f0\\'e1\\f1\\'fd}", "αı"},
      {"fontNameInItsCharset", "{\\rtf1{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}}",
       ""},
      {"pc", "{\\rtf1\\pc \\'84\\'81}", "äü"},
      {"unknownIs1252", "{\\rtf1\\ansicpg99999 \\'e4}", "ä"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.rtf), c.text) << c.name;
  // The font name is decoded in the font's own charset, and charset 204 maps to code page 1251.
  const rtf::Document d =
      rtf::parse("{\\rtf1{\\fonttbl{\\f0\\fcharset204 \\'c0\\'f0\\'e8\\'e0\\'eb;}}}");
  ASSERT_EQ(d.fonts.size(), 1u);
  EXPECT_EQ(d.fonts[0].name, "Ариал");
  EXPECT_EQ(d.fonts[0].codePage, 1251);
}

// A document ends where its next character or run would pass the limits;
// the text read is the beginning of the whole, formats and all.
TEST(Rtf, LimitsEndTheDocument) {
  // limits caps the runs and characters kept; runs is the expected run count of the final
  // paragraph.
  struct Case {
    const char* name;
    std::string rtf;
    rtf::Limits limits;
    std::string text;
    std::size_t runs;  // in the last paragraph
  };
  // Paragraph one holds the runs "a", bold "bc", "d" and italic "e"; paragraph two holds "f". That
  // is five runs and six characters in all, and \par counts as neither.
  const std::string formats = "{\\rtf1 a{\\b bc}d\\i e\\par f}";
  // With runs = 4, "e" still fits, but "f" would be the fifth run, so the second paragraph never
  // starts. With characters = 3, ä, € and U+2028 use up the limit and the tab is dropped. Plain
  // text makes one run per line, so runs = 2 ends after "two" and leaves an empty last paragraph.
  const Case cases[] = {
      {"none", formats, {}, "abcde\nf", 1},
      {"runs", formats, {.runs = 3}, "abcd", 3},
      {"runsExactly", formats, {.runs = 5}, "abcde\nf", 1},
      {"runsAtParagraph", formats, {.runs = 4}, "abcde", 4},
      {"characters", formats, {.characters = 2}, "ab", 2},
      {"charactersExactly", formats, {.characters = 6}, "abcde\nf", 1},
      {"bothFirstOneCounts", formats, {.runs = 2, .characters = 4}, "abc", 2},
      {"escapesAndBreaks", "{\\rtf1 \\'e4\\u8364?\\line\\tab x}", {.characters = 3}, "ä€\u2028", 1},
      {"plainText", "one\r\ntwo\r\nthree", {.characters = 5}, "one\ntw", 1},
      {"plainTextRuns", "one\r\ntwo\r\nthree", {.runs = 2}, "one\ntwo\n", 0},
  };
  for (const Case& c : cases) {
    const rtf::Document d = rtf::parse(c.rtf, c.limits);
    EXPECT_EQ(rtf::plainText(d), c.text) << c.name;
    EXPECT_EQ(d.paragraphs.back().runs.size(), c.runs) << c.name;
  }
  // A run cut short keeps its format.
  const rtf::Document d = rtf::parse(formats, {.characters = 2});
  EXPECT_TRUE(d.paragraphs[0].runs[1].format.bold);
}
