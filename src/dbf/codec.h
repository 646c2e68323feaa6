#pragma once

// Byte codecs of the table library: little-endian numbers as the dBase
// format stores them, the journal's hashes, and a path as UTF-8 bytes.
// Internal to the library.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kovrin::dbf::detail {

constexpr unsigned char kEofMark = 0x1A;

inline std::uint16_t le16(const unsigned char* p) {
  return std::uint16_t(p[0] | (p[1] << 8));
}
inline std::uint32_t le32(const unsigned char* p) {
  return std::uint32_t(p[0]) | (std::uint32_t(p[1]) << 8) | (std::uint32_t(p[2]) << 16) |
         (std::uint32_t(p[3]) << 24);
}
inline void put16(unsigned char* p, std::uint32_t v) {
  p[0] = (unsigned char)(v & 0xFF);
  p[1] = (unsigned char)((v >> 8) & 0xFF);
}
inline void put32(unsigned char* p, std::uint32_t v) {
  put16(p, v & 0xFFFF);
  put16(p + 2, v >> 16);
}

inline std::string pathText(const std::filesystem::path& p) {
  const std::u8string u = p.u8string();
  return std::string(u.begin(), u.end());
}

// FNV-1a, 64 bits: the undo journal's check of its own bytes.
inline std::uint64_t fnv(std::uint64_t h, const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}
constexpr std::uint64_t kFnvStart = 0xCBF29CE484222325ull;

inline void put64(unsigned char* p, std::uint64_t v) {
  put32(p, std::uint32_t(v & 0xFFFFFFFFu));
  put32(p + 4, std::uint32_t(v >> 32));
}
inline std::uint64_t le64(const unsigned char* p) {
  return std::uint64_t(le32(p)) | (std::uint64_t(le32(p + 4)) << 32);
}

// The hash of one block's new bytes in the undo journal: FNV-1a over eight
// bytes at a time, since it runs over everything a commit writes. Each step
// is a bijection, so a block that differs in one word never hashes alike.
inline std::uint64_t blockHash(const void* data, std::size_t n) {
  const auto* p = static_cast<const unsigned char*>(data);
  std::uint64_t h = kFnvStart;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) h = (h ^ le64(p + i)) * 0x100000001B3ull;
  return fnv(h, p + i, n - i);
}

}  // namespace kovrin::dbf::detail
