#pragma once

// A field's stored bytes and the texts the user sees and types for them.

#include <QString>
#include <string>
#include <string_view>

#include "dbf/dbf.h"

namespace kovrin {

// A field's stored bytes as shown in the grid: code page 437 decoded;
// numbers without their padding, dates as YYYY-MM-DD, logicals as .T./.F.
QString displayText(const dbf::Field& f, std::string_view raw);
// The text an editor starts with for the stored bytes.
QString editText(const dbf::Field& f, std::string_view raw);
// The bytes to store for a typed text, as the field takes them: text cut to
// the width (a character code page 437 lacks becomes '?'), a number
// formatted with the field's decimals. False, with why in *why, for text the
// field cannot hold (a number too wide, no date, ...).
bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why);
// How many characters an editor of the field takes. Text is cut at the
// field's width as typed; a number is not, so that one too wide is refused
// rather than cut short.
int editLength(const dbf::Field& f);

}  // namespace kovrin
