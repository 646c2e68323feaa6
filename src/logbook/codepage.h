#pragma once

#include <QString>
#include <string>
#include <string_view>

// Code page 437 <-> UTF-8 for the texts that pass between an SQLite logbook
// (UTF-8) and the program's byte texts (code page 437). Our own table, so the
// result does not hang on which codecs the Qt build carries.
namespace kovrin::cp437 {

// Appends the UTF-8 text as code page 437 bytes. A character that code page
// 437 lacks becomes its Latin-1 byte when below 256, else "?"; so does each
// byte of a malformed sequence ("?").
void appendFromUtf8(std::string& out, std::string_view utf8);
std::string fromUtf8(std::string_view utf8);

// Appends the code page 437 bytes as UTF-8.
void appendToUtf8(std::string& out, std::string_view bytes);
std::string toUtf8(std::string_view bytes);

// An interface text as code page 437 bytes, with the same fallback.
std::string fromQString(const QString& s);
// Code page 437 bytes as an interface text.
QString toQString(std::string_view bytes);

// The Unicode code point of one code page 437 byte.
char32_t codePoint(unsigned char byte);

}  // namespace kovrin::cp437
