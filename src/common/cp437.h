#pragma once

#include <string>
#include <string_view>

// The program's one conversion between code page 437 (the bytes of its data
// texts and dBase tables) and Unicode. Our own table, exact for every byte
// both ways, so the result does not hang on which codecs a build carries.
namespace kovrin::cp437 {

// What a character that code page 437 lacks becomes.
enum class Lacking {
  Latin1,    // its Latin-1 byte when below 256, else "?" (texts read from a logbook)
  Question,  // "?" (texts typed by the user)
};

// Appends the UTF-8 text as code page 437 bytes. Each byte of a malformed
// sequence becomes "?".
void appendFromUtf8(std::string& out, std::string_view utf8, Lacking lacking = Lacking::Latin1);
std::string fromUtf8(std::string_view utf8, Lacking lacking = Lacking::Latin1);

// Appends the code page 437 bytes as UTF-8.
void appendToUtf8(std::string& out, std::string_view bytes);
std::string toUtf8(std::string_view bytes);

// The Unicode code point of one code page 437 byte.
char32_t codePoint(unsigned char byte);
// The byte of a code point; -1 when code page 437 lacks it.
int byteOf(char32_t c);

}  // namespace kovrin::cp437
