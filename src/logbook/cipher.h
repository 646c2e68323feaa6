#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The keyed byte cipher of the settings and the stored form of the MySQL
// password. Plain C++ apart from storedPasswordKey(), so that it builds
// wherever the settings are read.
namespace kovrin {

// The cipher's fixed parameters. A stored form reads back only with the
// values it was written with: never change them.
namespace cipherparam {
inline constexpr std::uint32_t kMultiplier = 0x2545F491u;    // generator multiplier
inline constexpr std::uint32_t kSeedStart = 0x5A3C1E27u;     // start of the seed checksum
inline constexpr std::uint32_t kFallbackSeed = 0xC3A5E1F7u;  // key too short for a checksum
inline constexpr std::size_t kMaxKey = 256;                  // key bytes that count
}  // namespace cipherparam

// Exact inverses for every text and every non-empty key; the output is as
// long as the input. An empty key throws std::invalid_argument.
class SettingsCipher {
 public:
  static std::string encipher(std::string_view text, std::string_view key);
  static std::string decipher(std::string_view data, std::string_view key);

  // The positions 0..L-1 of a block of length L in ascending order of the
  // first L key bytes, by the swap-and-restart procedure (not a stable sort).
  static std::vector<int> keyOrder(std::string_view key, std::size_t length);
};

// Run-length packing of the password text: the marker 0x9E 0x9E, then a
// triple (0x00, run length, byte) per run; used only when strictly shorter.
std::string CHARPACK(std::string_view text);
// Unpacks a marked text; anything else comes back unchanged.
std::string CHARUNPACK(std::string_view bytes);

// Standard Base64, padded, no line breaks.
std::string base64Encode(std::string_view bytes);
// Skips characters outside the alphabet and ends at the first "="; a final
// group of two or three characters gives one or two bytes, one gives none.
std::string base64Decode(std::string_view text);

// The stored form of a password and back, under an explicit key.
std::string storePassword(std::string_view password, std::string_view key);
std::string readStoredPassword(std::string_view stored, std::string_view key);

// The key of the stored form: the installation setting StoredPasswordKey
// (Kovrin.ini beside the program), as UTF-8 bytes, never empty.
inline constexpr const char* kStoredPasswordKeyDefault = "Qm4!Tr8#wPz2@Lk9X";
std::string storedPasswordKey();
// The stored form under that key.
std::string storePassword(std::string_view password);
std::string readStoredPassword(std::string_view stored);

}  // namespace kovrin
