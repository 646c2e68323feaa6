#pragma once

// Help files too large for the text box to lay out whole, which a user may
// make by editing the help file: shared by the help window's tests and the
// help benchmark.

#include <string>

namespace kovrin::test {

inline std::string repeated(const std::string& s, int n) {
  std::string out;
  out.reserve(s.size() * std::size_t(n));
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// A file of n font-table entries, each font used by one word.
inline std::string manyFonts(int n) {
  std::string table, text;
  for (int i = 0; i < n; ++i) {
    const std::string k = std::to_string(i);
    table += "{\\f" + k + "\\fnil Font" + k + ";}";
    text += "{\\f" + k + " w}";
  }
  return "{\\rtf1\\ansi\\deff0{\\fonttbl" + table + "}" + text + "}";
}

// One paragraph of n runs, alternating bold and regular, of one letter each:
// 4.5 bytes a run, the cheapest way to many format changes.
inline std::string alternatingRuns(int n) {
  return "{\\rtf1 " + repeated("\\b x\\b0 y", n / 2) + "}";
}

// One paragraph of n bytes of words and no line break.
inline std::string longLine(int n) {
  return "{\\rtf1 " + repeated("word ", n / 5) + "}";
}

// A plain text file of n numbered lines.
inline std::string plainLines(int n) {
  std::string s;
  for (int i = 0; i < n; ++i) s += "line " + std::to_string(i) + "\r\n";
  return s;
}

}  // namespace kovrin::test
