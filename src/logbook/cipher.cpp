/*
 * Turns a password into stored text and back. storePassword run-length packs the text when that
 * makes it shorter, enciphers it with the key and encodes the result as base64; readStoredPassword
 * undoes these steps in reverse. Each key-length block is permuted by the key's byte order,
 * bit-rotated and XORed with the key, and then the whole buffer is XORed with a keystream built
 * from checksums of the key.
 */
#include "logbook/cipher.h"

#include <zlib.h>

#include <array>
#include <stdexcept>

namespace kovrin {

namespace {

using namespace cipherparam;

std::size_t keyLength(std::string_view key) {
  // An empty key throws std::invalid_argument. A longer key uses only its first kMaxKey bytes, and
  // that length is also the block size.
  if (key.empty()) throw std::invalid_argument("SettingsCipher: empty key");
  return key.size() < kMaxKey ? key.size() : kMaxKey;
}

unsigned char ub(char c) {
  return static_cast<unsigned char>(c);
}

// zlib's update over key[from, from + n); the pointer is never null, so a
// stretch of zero bytes gives what zlib gives for it.
std::uint32_t checksum(std::string_view key, std::size_t from, std::size_t n) {
  const auto* p = reinterpret_cast<const Bytef*>(key.data() + from);
  return static_cast<std::uint32_t>(adler32(kSeedStart, p, static_cast<uInt>(n)));
}

std::uint32_t step(std::uint32_t x) {
  // The new low half is the low 16 bits of the high half's product; the new high half is the high
  // 16 bits of the low half's product.
  const std::uint32_t h = x >> 16;
  const std::uint32_t l = x & 0xFFFFu;
  const std::uint32_t lo = (h * kMultiplier) & 0xFFFFu;
  const std::uint32_t hi = (l * kMultiplier) & 0xFFFF0000u;
  return hi | lo;
}

// Stage 3: the same XOR in both directions.
void applyStream(std::string& buf, std::string_view key, std::size_t k) {
  std::array<std::uint32_t, 3> g{};
  // A key too short for its slice uses kFallbackSeed. With k = 2, the first slice is empty and
  // gives the checksum of no bytes.
  g[0] = k >= 2 ? checksum(key, 0, k - 2) : kFallbackSeed;
  g[1] = k >= 4 ? checksum(key, 2, k - 4) : kFallbackSeed;
  g[2] = k >= 2 ? checksum(key, 1, k - 2) : kFallbackSeed;
  for (auto& x : g) x = step(x);
  for (std::size_t j = 0; j < buf.size(); ++j) {
    // Each state gives four bytes, lowest first, making groups of 12; for example, byte 5 is the
    // second byte of g[1]. All three states step again at bytes 12, 24 and so on.
    const std::size_t inGroup = j % 12;
    if (j && inGroup == 0) {
      for (auto& x : g) x = step(x);
    }
    const std::uint32_t state = g[inGroup / 4];
    const auto byte = static_cast<unsigned char>(state >> (8 * (inGroup % 4)));
    buf[j] = static_cast<char>(ub(buf[j]) ^ byte);
  }
}

// Calls f(start, length, order) for every block, with KeyOrder computed once
// for the full blocks and once for a short last block.
template <typename F>
void forBlocks(std::size_t n, std::string_view key, std::size_t k, F f) {
  const std::size_t full = n / k;
  if (full) {
    const std::vector<int> order = SettingsCipher::keyOrder(key, k);
    for (std::size_t b = 0; b < full; ++b) f(b * k, k, order);
  }
  // For example, n = 10 and k = 4 give blocks at 0 and 4 using the order of four key bytes, then a
  // block of 2 at 8 using the order of the first two; n = 0 calls nothing.
  if (const std::size_t rest = n % k) {
    f(full * k, rest, SettingsCipher::keyOrder(key, rest));
  }
}

}  // namespace

// Returns the positions of key[0, length) sorted by byte value, smallest first: for "cab" this
// gives [1, 2, 0].
std::vector<int> SettingsCipher::keyOrder(std::string_view key, std::size_t length) {
  std::vector<int> p(length);
  for (std::size_t i = 0; i < length; ++i) p[i] = static_cast<int>(i);
  for (std::size_t a = 0; a < length; ++a) {
    std::size_t q = a + 1;
    while (q < length) {
      if (ub(key[std::size_t(p[q])]) < ub(key[std::size_t(p[a])])) {
        std::swap(p[a], p[q]);
        q = a + 1;
      } else {
        ++q;
      }
    }
  }
  return p;
}

std::string SettingsCipher::encipher(std::string_view text, std::string_view key) {
  const std::size_t k = keyLength(key);
  std::string out(text.size(), '\0');
  forBlocks(text.size(), key, k, [&](std::size_t s, std::size_t len, const std::vector<int>& p) {
    // Byte i of the block moves to position p[i]: with order [1, 2, 0], "xyz" becomes "zxy".
    for (std::size_t i = 0; i < len; ++i) out[s + std::size_t(p[i])] = text[s + i];
    const unsigned char first = ub(out[s]);
    for (std::size_t i = 0; i < len; ++i) {
      const unsigned char next = i + 1 < len ? ub(out[s + i + 1]) : first;
      // Together these shift the whole block three bits left, with the top three bits of the first
      // byte wrapping round into the last.
      const auto rotated = static_cast<unsigned char>((ub(out[s + i]) << 3) | (next >> 5));
      out[s + i] = static_cast<char>(rotated ^ ub(key[i]));
    }
  });
  applyStream(out, key, k);
  return out;
}

std::string SettingsCipher::decipher(std::string_view data, std::string_view key) {
  const std::size_t k = keyLength(key);
  std::string buf(data);
  applyStream(buf, key, k);
  std::string out(buf.size(), '\0');
  forBlocks(buf.size(), key, k, [&](std::size_t s, std::size_t len, const std::vector<int>& p) {
    for (std::size_t i = 0; i < len; ++i)
      buf[s + i] = static_cast<char>(ub(buf[s + i]) ^ ub(key[i]));
    // Read before the loop overwrites it, since byte 0 needs the last byte still rotated.
    const unsigned char last = ub(buf[s + len - 1]);
    // Right to left, so each byte still sees its left neighbour unrotated.
    for (std::size_t i = len; i-- > 0;) {
      const unsigned char prev = i ? ub(buf[s + i - 1]) : last;
      buf[s + i] = static_cast<char>((ub(buf[s + i]) >> 3) | (prev << 5));
    }
    for (std::size_t i = 0; i < len; ++i) out[s + i] = buf[s + std::size_t(p[i])];
  });
  return out;
}

namespace {
constexpr char kMarker = '\x9E';
}

std::string CHARPACK(std::string_view text) {
  std::string out{kMarker, kMarker};
  for (std::size_t i = 0; i < text.size();) {
    std::size_t run = 1;
    while (i + run < text.size() && run < 255 && text[i + run] == text[i]) ++run;
    out += '\0';
    out += static_cast<char>(run);
    out += text[i];
    i += run;
    // Packing stops as soon as it is no shorter and returns the text itself. Ten equal bytes pack
    // to 5 bytes, but 4 would give 5 and stay as they are; the empty text stays empty.
    if (out.size() >= text.size()) return std::string(text);
  }
  return out.size() < text.size() ? out : std::string(text);
}

std::string CHARUNPACK(std::string_view bytes) {
  if (bytes.size() < 2 || bytes[0] != kMarker || bytes[1] != kMarker) return std::string(bytes);
  std::string out;
  for (std::size_t i = 2; i + 3 <= bytes.size(); i += 3) {
    // A group that does not open with a zero byte means the input was not packed, so it is
    // returned whole.
    if (bytes[i] != '\0') return std::string(bytes);
    out.append(ub(bytes[i + 1]), bytes[i + 2]);
  }
  return out;
}

namespace {
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}
}  // namespace

std::string base64Encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t n = bytes.size() - i < 3 ? bytes.size() - i : 3;
    std::uint32_t v = std::uint32_t(ub(bytes[i])) << 16;
    if (n > 1) v |= std::uint32_t(ub(bytes[i + 1])) << 8;
    if (n > 2) v |= ub(bytes[i + 2]);
    out += kAlphabet[(v >> 18) & 63];
    out += kAlphabet[(v >> 12) & 63];
    out += n > 1 ? kAlphabet[(v >> 6) & 63] : '=';
    out += n > 2 ? kAlphabet[v & 63] : '=';
  }
  return out;
}

std::string base64Decode(std::string_view text) {
  std::string out;
  std::uint32_t acc = 0;
  int have = 0;
  for (const char c : text) {
    // Decoding stops at the first "=" and skips any character outside the alphabet, such as a line
    // break.
    if (c == '=') break;
    const int v = sextet(c);
    if (v < 0) continue;
    acc = (acc << 6) | std::uint32_t(v);
    if (++have == 4) {
      out += static_cast<char>(acc >> 16);
      out += static_cast<char>(acc >> 8);
      out += static_cast<char>(acc);
      acc = 0;
      have = 0;
    }
  }
  // Leftover sextets: two hold 12 bits, giving one byte; three hold 18 bits, giving two bytes; a
  // single one is dropped.
  if (have == 2) {
    out += static_cast<char>(acc >> 4);
  } else if (have == 3) {
    out += static_cast<char>(acc >> 10);
    out += static_cast<char>(acc >> 2);
  }
  return out;
}

std::string storePassword(std::string_view password, std::string_view key) {
  return base64Encode(SettingsCipher::encipher(CHARPACK(password), key));
}

std::string readStoredPassword(std::string_view stored, std::string_view key) {
  return CHARUNPACK(SettingsCipher::decipher(base64Decode(stored), key));
}

}  // namespace kovrin
