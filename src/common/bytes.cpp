/*
 * Trims blanks from byte texts and upper-cases their ASCII letters; the trims return views into
 * the caller's text, empty when it holds only blanks.
 */
#include "common/bytes.h"

namespace kovrin {

std::string_view trimRight(std::string_view s) {
  const size_t e = s.find_last_not_of(' ');
  return e == std::string_view::npos ? std::string_view() : s.substr(0, e + 1);
}

std::string_view trimBoth(std::string_view s) {
  const size_t b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return {};
  return trimRight(s.substr(b));
}

std::string upperBytes(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  }
  return out;
}

}  // namespace kovrin
