/*
 * Converts between code page 437 bytes and Unicode through one 128-entry table of the upper half,
 * while ASCII passes through unchanged both ways. Two statics built on first use derive from that
 * table: Reverse maps code points back to bytes for encoding, and Forward holds each upper byte's
 * UTF-8 form, so decoding to UTF-8 is one copy per byte. appendFromUtf8 checks the UTF-8 itself
 * and turns each code point into a byte through encodeCodePoint, which applies the chosen Lacking
 * rule. The fromUtf8 and toUtf8 wrappers only start the append functions from an empty string.
 */
#include "common/cp437.h"

#include <array>

namespace kovrin::cp437 {

namespace {

// The upper half of code page 437; the lower half is ASCII.
constexpr char16_t kUpper[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

constexpr char32_t kReverseLimit = 0x2600;  // every code point above lies beyond the table

// Code point -> byte for the upper half; 0 where code page 437 has no byte.
struct Reverse {
  // Indexed by code point, with zero meaning no byte; this cannot clash with a real entry because
  // every byte the table yields is 0x80 or above.
  std::array<unsigned char, kReverseLimit> byte{};
  Reverse() {
    for (int i = 0; i < 128; ++i) byte[kUpper[i]] = static_cast<unsigned char>(0x80 + i);
  }
};
const Reverse& reverse() {
  // Built once on first use; the language initialises a function-local static only once, even
  // across threads.
  static const Reverse r;
  return r;
}

// UTF-8 of every byte, precomputed: at most 3 bytes each.
struct Forward {
  std::array<std::array<char, 3>, 128> utf8{};
  std::array<unsigned char, 128> len{};
  Forward() {
    for (int i = 0; i < 128; ++i) {
      const char32_t c = kUpper[i];
      // Below 0x800 a code point takes two bytes, otherwise three; for example 0x1234 becomes 0xE1
      // 0x88 0xB4.
      if (c < 0x800) {
        utf8[i] = {char(0xC0 | (c >> 6)), char(0x80 | (c & 0x3F)), 0};
        len[i] = 2;
      } else {
        utf8[i] = {char(0xE0 | (c >> 12)), char(0x80 | ((c >> 6) & 0x3F)), char(0x80 | (c & 0x3F))};
        len[i] = 3;
      }
    }
  }
};
const Forward& forward() {
  static const Forward f;
  return f;
}

// ASCII maps to itself, and the reverse table is tried next. Under Latin1, a code point below
// 0x100 that the code page lacks passes through as its own byte; anything else becomes '?'.
inline char encodeCodePoint(char32_t c, Lacking lacking) {
  if (c < 0x80) return char(c);
  if (c < kReverseLimit) {
    if (const unsigned char b = reverse().byte[c]) return char(b);
  }
  return lacking == Lacking::Latin1 && c < 0x100 ? char(c) : '?';
}

inline bool continuation(unsigned char b) {
  return (b & 0xC0) == 0x80;
}

}  // namespace

char32_t codePoint(unsigned char byte) {
  // Bytes below 0x80 are their own code point.
  return byte < 0x80 ? byte : kUpper[byte - 0x80];
}

int byteOf(char32_t c) {
  if (c < 0x80) return int(c);
  if (c < kReverseLimit) {
    if (const unsigned char b = reverse().byte[c]) return b;
  }
  return -1;
}

void appendFromUtf8(std::string& out, std::string_view utf8, Lacking lacking) {
  const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
  const auto* end = p + utf8.size();
  while (p < end) {
    // Plain ASCII runs are the common case: copy them whole.
    const auto* run = p;
    while (p < end && *p < 0x80) ++p;
    if (p > run) out.append(reinterpret_cast<const char*>(run), size_t(p - run));
    if (p >= end) break;

    const unsigned char b0 = *p;
    char32_t c = 0;
    int n = 0;
    // Lead bytes 0xC0, 0xC1, 0xF5 and above, and stray continuation bytes start no valid sequence,
    // so n stays 0.
    if (b0 >= 0xC2 && b0 <= 0xDF) {
      n = 2;
      c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      n = 3;
      c = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      n = 4;
      c = b0 & 0x07;
    }
    // A sequence cut off by the end of the text fails here.
    bool ok = n > 0 && end - p >= n;
    for (int i = 1; ok && i < n; ++i) {
      if (!continuation(p[i]))
        ok = false;
      else
        c = (c << 6) | (p[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points beyond Unicode are malformed.
    if (ok && ((n == 3 && c < 0x800) || (n == 4 && (c < 0x10000 || c > 0x10FFFF)) ||
               (c >= 0xD800 && c <= 0xDFFF)))
      ok = false;
    // Only the lead byte is consumed. Each continuation byte after it then has n of 0 and yields
    // its own '?', so 0xE0 0x80 0x80 gives three of them.
    if (!ok) {
      out.push_back('?');
      ++p;
      continue;
    }
    out.push_back(encodeCodePoint(c, lacking));
    p += n;
  }
}

std::string fromUtf8(std::string_view utf8, Lacking lacking) {
  std::string out;
  appendFromUtf8(out, utf8, lacking);
  return out;
}

void appendToUtf8(std::string& out, std::string_view bytes) {
  const Forward& f = forward();
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    if (b < 0x80) {
      out.push_back(ch);
    } else {
      out.append(f.utf8[b - 0x80].data(), f.len[b - 0x80]);
    }
  }
}

std::string toUtf8(std::string_view bytes) {
  std::string out;
  appendToUtf8(out, bytes);
  return out;
}

}  // namespace kovrin::cp437
