#pragma once

#include <string_view>

// Byte texts: only blanks are trimmed.
namespace kovrin {

std::string_view trimRight(std::string_view s);
std::string_view trimBoth(std::string_view s);

}  // namespace kovrin
