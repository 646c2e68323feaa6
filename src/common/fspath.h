#pragma once

#include <QString>
#include <filesystem>

namespace kovrin {

// A path as the file services take it. UTF-16 keeps every letter on Windows
// and becomes the native UTF-8 bytes elsewhere.
inline std::filesystem::path fsPath(const QString& s) {
  return std::filesystem::path(s.toStdU16String());
}

// The CSV path that goes with an output table path: its last four characters
// replaced by ".csv"; empty for an empty path.
inline QString csvPathFor(const QString& dbfPath) {
  if (dbfPath.isEmpty()) return {};
  return dbfPath.left(qMax(0, dbfPath.size() - 4)) + QStringLiteral(".csv");
}

}  // namespace kovrin
