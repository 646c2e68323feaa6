#pragma once

#include <QString>
#include <filesystem>

namespace kovrin {

// A path as the file services take it. UTF-16 keeps every letter on Windows
// and becomes the native UTF-8 bytes elsewhere.
inline std::filesystem::path fsPath(const QString& s) {
  return std::filesystem::path(s.toStdU16String());
}

}  // namespace kovrin
