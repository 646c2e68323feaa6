/*
 * Turns field bytes into numbers, dates and Values and back, with no shared state. parseNumber and
 * valueOf read a record's text. formatNumber, numberText and numberField produce the text a
 * numeric field stores. numericKey makes order keys that sort as the numbers do, and Date converts
 * to and from eight YYYYMMDD digits. numberTooWide and numberField both go through numberText, so
 * a refused number is shown rounded exactly as it would have been stored.
 */
#include "dbf/values.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <system_error>

namespace kovrin::dbf {

using namespace detail;

namespace detail {

// Only the longest sign, digits, point, digits prefix is converted; anything after it is ignored,
// so "12.5kg" gives 12.5. The sign is removed first and applied after conversion, which lets '+'
// through as well.
double parseNumber(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  const std::size_t start = i;
  bool digits = false;
  while (i < s.size() && isDigit(s[i])) ++i, digits = true;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) ++i, digits = true;
  }
  // A text with a sign or point but no digit, an empty text and a blank one all read as 0.
  if (!digits) return 0;
  double v = 0;
  // For " -.25" the converted span becomes "0.25", then the sign gives -0.25.
  if (s[start] == '.') {
    // from_chars wants a digit first
    std::string t = "0" + std::string(s.substr(start, i - start));
    std::from_chars(t.data(), t.data() + t.size(), v);
  } else {
    std::from_chars(s.data() + start, s.data() + i, v);
  }
  return neg ? -v : v;
}

// to_chars rounds the binary value to exactly decimals digits, so 3.14159 with 2 gives "3.14",
// length 4. NaN, infinity, a buffer smaller than cap and text wider than width all give 0, so 0
// means there is no usable text.
std::size_t formatNumber(double v, int width, int decimals, char* buf, std::size_t cap) {
  if (!std::isfinite(v)) return 0;
  const auto r = std::to_chars(buf, buf + cap, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return 0;
  std::size_t n = std::size_t(r.ptr - buf);
  // A negative value that rounds to zero, such as -0.001 with 2 decimals, would read "-0.00"; the
  // sign is dropped and the length shrinks before the width check.
  if (n > 1 && buf[0] == '-' &&
      std::all_of(buf + 1, buf + n, [](char c) { return c == '0' || c == '.'; })) {
    std::memmove(buf, buf + 1, --n);  // no "-0.00"
  }
  return n <= std::size_t(width) ? n : 0;
}

std::string numberTooWide(const Field& f, std::string_view text) {
  std::string n = numberText(text, f.decimals);
  if (n.size() > 40) n = n.substr(0, 24) + "... (" + std::to_string(n.size()) + " characters)";
  return "The number " + n + " does not fit field " + f.name + ", which holds " +
         std::to_string(f.width) + " characters with " + std::to_string(f.decimals) + " decimals";
}

// The digits are kept as text, never parsed into a double, so no precision is lost. Leading
// integer zeros and trailing fraction zeros are dropped, so "007.50" and "7.5" give the same key.
std::string numericKey(std::string_view s, bool* fits) {
  std::size_t i = 0;
  while (i < s.size() && s[i] == ' ') ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  std::string whole, frac;
  while (i < s.size() && isDigit(s[i])) whole += s[i++];
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && isDigit(s[i])) frac += s[i++];
  }
  whole.erase(0, std::min(whole.find_first_not_of('0'), whole.size()));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  if (fits) *fits = whole.size() <= kNumDigits && frac.size() <= kNumDigits;
  // Twenty nines sort above every key that fits; the fraction is simply cut to 20 digits.
  if (whole.size() > kNumDigits) whole = std::string(kNumDigits, '9');  // beyond any N field
  frac.resize(std::min(frac.size(), kNumDigits));
  if (whole.empty() && frac.empty()) neg = false;  // no "-0"
  // Starting from all '0' bytes, the integer part ends at byte 20 and the fraction starts at byte
  // 21.
  std::string key(kNumKeyLength, '0');
  key[0] = neg ? 'N' : 'P';
  std::copy(whole.begin(), whole.end(),
            key.begin() + std::ptrdiff_t(1 + kNumDigits - whole.size()));
  std::copy(frac.begin(), frac.end(), key.begin() + std::ptrdiff_t(1 + kNumDigits));
  // For "-3.5" the digit bytes read nineteen 9s, then 6, then 4, then 9s. For "-4" byte 20 is 5,
  // so -4 sorts before -3.5, as it should.
  if (neg)
    for (std::size_t k = 1; k < key.size(); ++k) key[k] = char('9' - (key[k] - '0'));
  return key;
}

// A range check of each part only: month lengths are not known, so day 31 passes in any month, and
// year 0 is allowed.
bool plausibleDate(const Date& d) {
  return d.year >= 0 && d.year <= 9999 && d.month >= 1 && d.month <= 12 && d.day >= 1 &&
         d.day <= 31;
}

// N and F read as parseNumber reads them. D goes through fromYmd, which is empty for anything but
// eight digits. L is true only for a first byte T, t, Y or y, so a blank or '?' is false. Every
// other type keeps its raw bytes.
Value valueOf(const Field& f, std::string_view raw) {
  switch (f.type) {
    case 'N':
    case 'F':
      return parseNumber(raw);
    case 'D':
      return Date::fromYmd(raw);
    case 'L':
      return !raw.empty() && (raw[0] == 'T' || raw[0] == 't' || raw[0] == 'Y' || raw[0] == 'y');
    default:
      return std::string(raw);
  }
}

}  // namespace detail

// Rounds half up on the decimal digits as written, not through a double, padding the fraction with
// zeros or cutting it to decimals. Example: " 9.995" with 2 decimals collects "999", and the next
// digit 5 carries through to "1000", giving "10.00". A negative decimals count is taken as 0.
std::string numberText(std::string_view v, int decimals) {
  const std::size_t dec = std::size_t(std::max(0, decimals));
  std::size_t i = 0;
  while (i < v.size() && v[i] == ' ') ++i;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  std::string digits;  // the integer digits, then exactly `dec` fraction digits
  while (i < v.size() && isDigit(v[i])) digits.push_back(v[i++]);
  std::string_view frac;
  if (i < v.size() && v[i] == '.') {
    const std::size_t f = ++i;
    while (i < v.size() && isDigit(v[i])) ++i;
    frac = v.substr(f, i - f);
  }
  for (std::size_t k = 0; k < dec; ++k) digits.push_back(k < frac.size() ? frac[k] : '0');
  // Rounded on the decimal digits as written, so 14.075 gives 14.08.
  if (frac.size() > dec && frac[dec] >= '5') {
    // When every digit was 9, the carry adds a leading 1 and the integer part grows by one.
    std::size_t k = digits.size();
    while (k > 0 && digits[k - 1] == '9') digits[--k] = '0';
    if (k > 0)
      ++digits[k - 1];
    else
      digits.insert(digits.begin(), '1');
  }
  const std::size_t intDigits = digits.size() - dec;
  std::string_view whole(digits.data(), intDigits);
  // At least one integer digit stays, so ".5" with 1 decimal gives "0.5".
  const std::size_t firstNonZero = whole.find_first_not_of('0');
  whole =
      firstNonZero == std::string_view::npos ? std::string_view("0") : whole.substr(firstNonZero);
  // Zero after rounding, as in "-0.004" with 2 decimals, loses its minus and gives "0.00".
  if (digits.find_first_not_of('0') == std::string::npos) negative = false;
  std::string text;
  if (negative) text.push_back('-');
  text.append(whole);
  if (dec > 0) {
    text.push_back('.');
    text.append(digits, intDigits, dec);
  }
  return text;
}

// The bytes are always exactly width long. On overflow the field is filled with asterisks and
// false is returned, so a width of 0 always returns false with no bytes.
bool numberField(std::string_view text, int width, int decimals, std::string& bytes) {
  const std::size_t w = std::size_t(std::max(0, width));
  const std::string n = numberText(text, decimals);
  if (n.size() > w) {
    bytes.assign(w, '*');
    return false;
  }
  bytes.assign(w - n.size(), ' ');
  bytes += n;
  return true;
}

// --- Date ---

Date Date::fromYmd(std::string_view s) {
  // Eight blanks, the form ymd writes for an empty Date, or any other text that is not eight
  // digits gives an empty Date. The parts are not range-checked here.
  if (s.size() != 8 || !std::all_of(s.begin(), s.end(), isDigit)) return {};
  auto num = [&](std::size_t at, std::size_t n) {
    int v = 0;
    for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (s[i] - '0');
    return v;
  };
  return Date{num(0, 4), num(4, 2), num(6, 2)};
}

// Clamping keeps the text at eight digits even for parts out of range; year 12345 writes 9999 and
// a negative year writes 0000.
std::string Date::ymd() const {
  if (empty()) return std::string(8, ' ');
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d%02d%02d", std::clamp(year, 0, 9999),
                std::clamp(month, 0, 99), std::clamp(day, 0, 99));
  return buf;
}

// tm_year counts from 1900 and tm_mon from 0, hence the offsets; the reentrant calls fill a tm of
// our own.
Date Date::today() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &now);
#else
  localtime_r(&now, &tm);
#endif
  return Date{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday};
}

}  // namespace kovrin::dbf
