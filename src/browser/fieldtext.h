#pragma once

// A field's stored content and the texts the user sees and types for it.
// The content is the field's bytes, for a memo field its text from the memo
// file. Dates are shown and typed in the date form of the language
// (DateFormat), and in German a number may be typed with a decimal comma.

#include <QString>
#include <string>
#include <string_view>

#include "dbf/dbf.h"

namespace kovrin {

// A field's content as shown in the grid: code page 437 decoded; numbers
// without their padding, dates in the DateFormat, logicals as .T./.F., a
// memo's line breaks as blanks.
QString displayText(const dbf::Field& f, std::string_view content);
// The text an editor starts with for the content (a memo keeps its line
// breaks).
QString editText(const dbf::Field& f, std::string_view content);
// The content to store for a typed text, as the field takes it: text cut to
// the width, a number rounded to the field's decimals digit by digit (never
// through a double), a date from the DateFormat, a memo's text whole. False,
// with why in *why in the current language, for text the field cannot hold
// (a number too wide, no date, a character that code page 437 lacks, ...).
bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why);
// How many characters an editor of the field takes. Text is cut at the
// field's width as typed; a number is not, so that one too wide is refused
// rather than cut short; a memo takes any length.
int editLength(const dbf::Field& f);

}  // namespace kovrin
