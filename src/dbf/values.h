#pragma once

// Values of fields: bytes compared and upper-cased, numbers read, written
// and made into order keys, dates, a field's bytes as a Value. Internal to
// the library (numberText and numberField are in dbf.h).

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>

#include "dbf/dbf.h"

namespace kovrin::dbf::detail {

// Small and in every loop over bytes, so here.
inline char upperByte(char c) {
  return (c >= 'a' && c <= 'z') ? char(c - 'a' + 'A') : c;
}
inline std::string upper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upperByte(c);
  return r;
}
inline bool iequal(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (upperByte(a[i]) != upperByte(b[i])) return false;
  return true;
}
inline bool allBlank(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](char c) { return c == ' '; });
}
inline bool isDigit(char c) {
  return c >= '0' && c <= '9';
}
inline int cmpBytes(const char* a, const char* b, std::size_t n) {
  return n ? std::memcmp(a, b, n) : 0;
}

// The number at the start of a text: blanks skipped, an optional sign, then
// digits with an optional decimal point; 0 when there is none.
double parseNumber(std::string_view s);

// Fixed-point text of a number with the field's decimals, into buf; its
// length, or 0 when it has more than width characters.
std::size_t formatNumber(double v, int width, int decimals, char* buf, std::size_t cap);

// Why a number is refused by a numeric field: the number as the field would
// show it, its beginning only when it is very long.
std::string numberTooWide(const Field& f, std::string_view text);

// The key of a numeric field's value in an order: bytes that compare as
// the numbers do. A class byte ('N' below 'P'), then the integer part
// right-aligned in 20 digits and the fraction left-aligned in 20; for a
// negative number every digit is turned round (9 - d), so that a larger
// magnitude sorts first. Read as parseNumber() reads (a blank is 0), but
// digit by digit, so that twenty-digit numbers keep their order exactly.
constexpr std::size_t kNumDigits = 20;
constexpr std::size_t kNumKeyLength = 1 + 2 * kNumDigits;

// *fits (when given) is false for a number that no key can hold, more than
// 20 digits before or after the point.
std::string numericKey(std::string_view s, bool* fits = nullptr);

bool plausibleDate(const Date& d);

Value valueOf(const Field& f, std::string_view raw);

}  // namespace kovrin::dbf::detail
