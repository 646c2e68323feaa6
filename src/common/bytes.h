#pragma once

#include <string>
#include <string_view>

// Byte texts: only blanks are trimmed, only a to z change case.
namespace kovrin {

std::string_view trimRight(std::string_view s);
std::string_view trimBoth(std::string_view s);
std::string upperBytes(std::string_view s);

}  // namespace kovrin
