#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// A small RTF reader for the help documents. The core takes bytes and gives a
// plain structure of paragraphs and formatted runs; it needs no Qt, so the
// fuzzer builds it alone. The help window turns the structure into a
// QTextDocument (rtfToDocument in help.h).
//
// It reads what word processors write for simple documents: groups, control
// words and symbols, \'hh and \u escapes in the code page that \ansicpg and
// the font's \fcharset or \cpg name (the single-byte ones), the font and
// colour tables, bold, italic, underline, font size and colour, paragraphs,
// line breaks, tabs and HYPERLINK fields. Destinations it does not know are
// skipped. Damaged input is read as far as it goes; it never fails.
namespace kovrin::rtf {

struct Color {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool automatic = true;  // the table's empty entry: the reader's default colour
};

struct Font {
  int number = 0;    // \fN
  std::string name;  // UTF-8, without the closing ";"
  int codePage = 0;  // from \fcharset or \cpg; 0 = the document's
};

struct CharFormat {
  bool bold = false;
  bool italic = false;
  bool underline = false;
  int halfPoints = 24;  // \fs: font size in half points
  int font = -1;        // \f number; -1 = the document's default font
  int color = 0;        // index into the colour table; 0 = automatic
  int link = -1;        // the hyperlink the text is the result of: index into
                        // Document::links; -1 = none
  auto operator<=>(const CharFormat&) const = default;
};

struct Run {
  CharFormat format;
  std::string text;  // UTF-8; "\t" tab, U+2028 line break inside the paragraph
};

enum class Align { Left, Center, Right, Justify };

struct Paragraph {
  Align align = Align::Left;
  std::vector<Run> runs;
};

struct Document {
  int defaultFont = 0;  // \deff
  int codePage = 1252;  // \ansicpg (or \pc, \pca, \mac): what \'hh means outside other fonts
  std::vector<Font> fonts;
  std::vector<Color> colors;
  std::vector<Paragraph> paragraphs;  // at least one
  std::vector<std::string> links;     // hyperlink targets, one per field that has one
  bool isRtf = true;                  // false: no "{\rtf" header; read as plain text
  // The font entry of a number; nullptr when the table has none.
  const Font* font(int number) const;
};

// How much text a document may hold. The reader ends the document where the
// next character or the next run would pass these; a run is text of one
// format, so a new one starts with each change of format.
struct Limits {
  std::size_t runs = std::size_t(-1);
  std::size_t characters = std::size_t(-1);  // code points, line breaks and tabs included
};

Document parse(std::string_view bytes, const Limits& limits = {});

// The character of a code page 1252 byte (Unicode code point).
char32_t fromCp1252(unsigned char byte);
// The character of a byte in a single-byte Windows code page (437, 850, 874,
// 1250 to 1258, 10000); other pages read as 1252.
char32_t fromCodePage(int codePage, unsigned char byte);
// The code page of an RTF \fcharset; 0 for the default and symbol charsets and
// unknown ones, which read in the document's code page.
int charsetCodePage(int charset);
// Appends a code point as UTF-8; surrogates and values past U+10FFFF become U+FFFD.
void appendUtf8(std::string& out, char32_t cp);

// The target of a HYPERLINK field instruction ("HYPERLINK \"http://x\"");
// a local link (\l "mark") gives "#mark"; empty when it is no hyperlink.
std::string hyperlinkTarget(std::string_view instruction);

// All text of a document, paragraphs separated by "\n" (for tests and the fuzzer).
std::string plainText(const Document& doc);

}  // namespace kovrin::rtf
