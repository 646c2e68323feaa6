/*
 * Tests the settings cipher, the run-length packing, Base64 coding and the stored-password form
 * built from them. The cipher works in blocks as long as the key, counting at most 256 key bytes,
 * and keeps the text length. Fixed hex vectors pin its output so stored forms stay readable.
 * Packing replaces a text by a marker and length-run triples only when that is shorter. A stored
 * password is packed, enciphered and Base64-encoded, and reading it reverses those steps.
 */
#include "logbook/cipher.h"

#include <gtest/gtest.h>

#include <random>
#include <stdexcept>

namespace kovrin {
namespace {

// Uses the low byte of each draw, so the fixed seeds give the same bytes on every run.
std::string randomBytes(std::mt19937& rng, std::size_t n) {
  std::string s(n, '\0');
  for (char& c : s) c = static_cast<char>(rng() & 0xFF);
  return s;
}

// Lower-case hex, two digits per byte with the high nibble first, so failing byte strings print
// readably.
std::string hex(std::string_view s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  for (const char c : s) {
    out += d[(static_cast<unsigned char>(c) >> 4)];
    out += d[static_cast<unsigned char>(c) & 15];
  }
  return out;
}

// Reads two hex digits at a time and ignores an odd final digit.
std::string unhex(std::string_view h) {
  std::string out;
  for (std::size_t i = 0; i + 1 < h.size(); i += 2) {
    out += static_cast<char>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16));
  }
  return out;
}

TEST(SettingsCipher, RoundTripsOverKeyAndTextLengths) {
  std::mt19937 rng(20240601);
  for (const std::size_t k : {1u, 2u, 3u, 4u, 17u, 256u, 300u}) {
    const std::string key = randomBytes(rng, k);
    // Key bytes after the first 256 do not count, so the block length is capped at 256.
    const std::size_t kk = k < 256 ? k : 256;
    // empty, shorter than the key, one block, two blocks, two and a short one
    for (const std::size_t n : {std::size_t(0), kk > 1 ? kk - 1 : 1, kk, 2 * kk, 2 * kk + 3}) {
      SCOPED_TRACE("key " + std::to_string(k) + " text " + std::to_string(n));
      const std::string text = randomBytes(rng, n);
      const std::string enc = SettingsCipher::encipher(text, key);
      EXPECT_EQ(enc.size(), text.size());
      EXPECT_EQ(SettingsCipher::decipher(enc, key), text);
      if (n >= 4) {
        EXPECT_NE(enc, text);
      }
    }
  }
}

TEST(SettingsCipher, FixedBytesStayReadable) {
  // Stored forms written by earlier builds must read back: these bytes fix
  // the parameters and every stage.
  struct Case {
    std::string keyHex, textHex, encHex;
  } cases[] = {
      {"4b", "41", "34"},
      {"6162", "78797a", "5ee2e3"},
      {"6b657934", "68656c6c6f20776f726c64", "9df43d5e2e2d53af15a9a1"},
      {"000102030405060708090a0b0c0d0e0f10",
       "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f2021222324252627",
       "83ba1031cc538a3b3316410a4ed6b38bec5654afe8980c10da54920f7edc0540c7523d3958f96596"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keyHex);
    // Each vector is checked both ways: enciphering must give the stored bytes, and deciphering
    // them must give the text back.
    EXPECT_EQ(hex(SettingsCipher::encipher(unhex(c.textHex), unhex(c.keyHex))), c.encHex);
    EXPECT_EQ(hex(SettingsCipher::decipher(unhex(c.encHex), unhex(c.keyHex))), c.textHex);
  }
}

TEST(SettingsCipher, KeyOrderRestartsAfterEachSwap) {
  // Two equal bytes before a smaller one: third, second, first (a stable
  // sort would give third, first, second).
  EXPECT_EQ(SettingsCipher::keyOrder("\x05\x05\x03", 3), (std::vector<int>{2, 1, 0}));
  // A strictly descending key reverses the order, and an ascending one keeps it.
  EXPECT_EQ(SettingsCipher::keyOrder("dcba", 4), (std::vector<int>{3, 2, 1, 0}));
  EXPECT_EQ(SettingsCipher::keyOrder("abcd", 4), (std::vector<int>{0, 1, 2, 3}));
  // Only the first L bytes count, compared unsigned.
  EXPECT_EQ(SettingsCipher::keyOrder("\xff\x01\x00", 2), (std::vector<int>{1, 0}));
}

TEST(SettingsCipher, KeyBytesAfterTheFirst256HaveNoEffect) {
  std::mt19937 rng(7);
  const std::string key = randomBytes(rng, 256);
  const std::string text = randomBytes(rng, 700);
  EXPECT_EQ(SettingsCipher::encipher(text, key), SettingsCipher::encipher(text, key + "more"));
  std::string other = key;
  // Flipping a bit in byte 255, the last byte that counts, must change the output.
  other[255] ^= 1;
  EXPECT_NE(SettingsCipher::encipher(text, key), SettingsCipher::encipher(text, other));
}

TEST(SettingsCipher, OneTextByteChangesOnlyItsBlock) {
  std::mt19937 rng(11);
  const std::string key = randomBytes(rng, 17);
  std::string text = randomBytes(rng, 17 * 3 + 5);
  const std::string before = SettingsCipher::encipher(text, key);
  // Byte 21 lies in the second 17-byte block (17 to 33), so only that block may change; the other
  // two full blocks and the 5-byte tail must stay equal.
  text[17 + 4] ^= 0x40;
  const std::string after = SettingsCipher::encipher(text, key);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (i < 17 || i >= 34) {
      EXPECT_EQ(before[i], after[i]) << i;
    }
  }
  EXPECT_NE(before.substr(17, 17), after.substr(17, 17));
}

TEST(SettingsCipher, EmptyKeyIsRefused) {
  EXPECT_THROW(SettingsCipher::encipher("x", ""), std::invalid_argument);
  EXPECT_THROW(SettingsCipher::decipher("x", ""), std::invalid_argument);
}

TEST(RunLengthPack, PacksOnlyWhenShorter) {
  // Packed form: the two marker bytes, then triples of a two-byte run length (high byte first) and
  // the repeated byte.
  const std::string m = "\x9E\x9E";
  struct Case {
    std::string text, packed;
  } cases[] = {
      {"", ""},
      {"abcdef", "abcdef"},
      {std::string(5, 'a'), std::string(5, 'a')},
      {std::string(6, 'a'), m + std::string("\0\x06"
                                            "a",
                                            3)},
      {std::string(300, 'z'), m + std::string("\0\xFFz\0\x2Dz", 6)},
      {std::string(10, 'a') + std::string(10, '\0'), m + std::string("\0\x0A"
                                                                     "a\0\x0A\0",
                                                                     6)},
      {std::string(8, 'a') + "b", m + std::string("\0\x08"
                                                  "a\0\x01"
                                                  "b",
                                                  6)},
  };
  // Five a's would pack to 2 + 3 = 5 bytes, which is not shorter, so they stay plain, while six
  // pack to 5. 300 z's are split into runs of 255 and 45 (0x2D), and a lone b still takes a full
  // triple.
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.text));
    EXPECT_EQ(hex(CHARPACK(c.text)), hex(c.packed));
    EXPECT_EQ(hex(CHARUNPACK(CHARPACK(c.text))), hex(c.text));
  }
}

TEST(RunLengthPack, UnpackRules) {
  // Input without both marker bytes comes back unchanged. After the marker only whole triples are
  // read, and any triple whose first length byte is not zero makes the whole input come back as it
  // was.
  const std::string m = "\x9E\x9E";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"\x9E", "\x9E"},
      {m, ""},
      {m + "x", ""},                                 // fewer than three bytes after the marker
      {m + std::string("\0\x03q\0", 4), "qqq"},      // one byte after the last triple dropped
      {m + std::string("\0\x00q\0\x02r", 6), "rr"},  // run length 0 is an empty run
      {m + std::string("\0\x02q\x01\x02r", 6), m + std::string("\0\x02q\x01\x02r", 6)},
      {"plain", "plain"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.in));
    EXPECT_EQ(hex(CHARUNPACK(c.in)), hex(c.out));
  }
}

TEST(Base64, EncodesAndDecodesByTheRules) {
  EXPECT_EQ(base64Encode(""), "");
  // Standard alphabet with '=' padding: one byte gives two characters and two '=', and two bytes
  // give three characters and one '='.
  EXPECT_EQ(base64Encode("f"), "Zg==");
  EXPECT_EQ(base64Encode("fo"), "Zm8=");
  EXPECT_EQ(base64Encode("foo"), "Zm9v");
  EXPECT_EQ(base64Encode(std::string("\0\xff\xfe", 3)), "AP/+");
  EXPECT_EQ(base64Decode("Zm9v"), "foo");
  EXPECT_EQ(base64Decode("Zm8="), "fo");
  // Decoding is lenient, so padding is optional and text written without it still reads back.
  EXPECT_EQ(base64Decode("Zm8"), "fo");         // a final group of three characters
  EXPECT_EQ(base64Decode("Zg"), "f");           // of two
  EXPECT_EQ(base64Decode("Zm9vZ"), "foo");      // a single leftover gives nothing
  EXPECT_EQ(base64Decode("Zm\r\n9 v"), "foo");  // outside the alphabet: skipped
  EXPECT_EQ(base64Decode("Zg==Zm9v"), "f");     // ends at the first "="
  EXPECT_EQ(base64Decode(base64Encode(std::string("\0\0\0\0", 4))), std::string(4, '\0'));
}

TEST(StoredPassword, RoundTripsAndKeepsItsForm) {
  const std::string key = kStoredPasswordKeyDefault;
  const std::string m = "\x9E\x9E";
  struct Case {
    std::string password, readBack;
  } cases[] = {
      {"", ""},
      {"secret", "secret"},
      {" blanks at both ends ", " blanks at both ends "},
      {std::string(40, 'x') + "y", std::string(40, 'x') + "y"},
      {std::string("p\0w", 3), std::string("p\0w", 3)},
      // Beginning with the marker: stored unpacked, read as packed.
      {m, ""},
      {m + "a", ""},
      {m + "ab", ""},
      {m + "abc", m + "abc"},  // third byte not 0x00: whole and unchanged
  };
  // A password that begins with the marker does not pack shorter, so it is stored as it is but
  // still read back through unpacking; then fewer than three bytes after the marker read as empty.
  for (const Case& c : cases) {
    SCOPED_TRACE(hex(c.password));
    const std::string stored = storePassword(c.password, key);
    const std::size_t n = CHARPACK(c.password).size();
    // Enciphering keeps the length, so n packed bytes give 4 * ((n + 2) / 3) characters: 40 x's
    // and a y pack to 2 + 3 + 3 = 8 bytes, which gives 12 characters.
    EXPECT_EQ(stored.size(), 4 * ((n + 2) / 3));
    EXPECT_EQ(stored.find_first_not_of(
                  "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
              std::string::npos);
    EXPECT_EQ(hex(readStoredPassword(stored, key)), hex(c.readBack));
  }
  // Without runs the enciphered bytes are as many as the password's.
  EXPECT_EQ(base64Decode(storePassword("abcdefgh", key)).size(), 8u);
  // A run is packed before enciphering.
  EXPECT_EQ(base64Decode(storePassword(std::string(10, 'a'), key)).size(), 5u);
}

TEST(StoredPassword, FixedStoredFormsUnderTheDefaultKey) {
  const std::string key = kStoredPasswordKeyDefault;
  struct Case {
    std::string password, stored;
  } cases[] = {
      {"secret", "XAdPQyMG"},
      {"geheim123", "Dqcn49k2d0Uh"},
      {"aaaaaaaaaa", "RCCQKOA="},
      {" pass word ", "RFdt2ws2x++ZBbo="},
      {"Passw0rd!Passw0rd!X", "xJx+K9ue00oea6iIzbajMLNcVd=="},
  };
  // Both directions are checked, which pins the exact stored string as well as the round trip
  // under the default key.
  for (const Case& c : cases) {
    EXPECT_EQ(storePassword(c.password, key), c.stored);
    EXPECT_EQ(readStoredPassword(c.stored, key), c.password);
  }
}

TEST(StoredPassword, AnotherKeyReadsOtherBytesWithoutError) {
  const std::string stored = storePassword("secret", "key-one");
  // A wrong key is not detected: reading still succeeds and gives six bytes, just not the
  // password.
  const std::string other = readStoredPassword(stored, "key-two");
  EXPECT_EQ(other.size(), 6u);
  EXPECT_NE(other, "secret");
}

}  // namespace
}  // namespace kovrin
