#include "common/cp437.h"

#include <gtest/gtest.h>

#include <string>

using namespace kovrin;

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, char(b));
    EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one)), one) << "byte " << b;
    EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one), cp437::Lacking::Question), one) << "byte " << b;
    EXPECT_EQ(cp437::byteOf(cp437::codePoint(static_cast<unsigned char>(b))), b) << "byte " << b;
  }
}

TEST(CodePage, ControlBytesAndDeleteStayThemselves) {
  // Some codecs swap 0x1A, 0x1C and 0x7F; stored bytes must come back as they were.
  for (const unsigned char b : {0x1A, 0x1C, 0x7F}) EXPECT_EQ(cp437::codePoint(b), char32_t(b));
  EXPECT_EQ(cp437::codePoint(0xE6), U'\u00B5');  // the micro sign, as Windows has it
}

TEST(CodePage, FromUtf8WithEitherRuleForWhatTheCodePageLacks) {
  struct Case {
    const char* utf8;
    std::string latin1;    // Lacking::Latin1
    std::string question;  // Lacking::Question
  } cases[] = {
      {"DL1ABC via bureau", "DL1ABC via bureau", "DL1ABC via bureau"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e",
       "Gr\x81\xE1"
       "e"},                                   // ü ß
      {"\xC3\x80", "\xC0", "?"},               // À lacks in 437
      {"\xC2\xA0", "\xFF", "\xFF"},            // no-break space has a 437 byte
      {"\xE2\x82\xAC", "?", "?"},              // € lacks and is above 255
      {"\xC5\x81\xC3\xB3", "?\xA2", "?\xA2"},  // Ł ó
      {"\xF0\x9F\x98\x80", "?", "?"},          // one character beyond the BMP, one "?"
      {"\xE2\x94\x80", "\xC4", "\xC4"},        // box drawing ─
      {"a\xC3", "a?", "a?"},                   // cut sequence
      {"\xC0\xAF", "??", "??"},                // overlong
      {"\xED\xA0\x80", "???", "???"},          // encoded surrogate
      {"\xE2\x82"
       "x",
       "??x", "??x"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(cp437::fromUtf8(c.utf8), c.latin1) << c.utf8;
    EXPECT_EQ(cp437::fromUtf8(c.utf8, cp437::Lacking::Question), c.question) << c.utf8;
  }
}

TEST(CodePage, ByteOfTellsWhatTheCodePageLacks) {
  EXPECT_EQ(cp437::byteOf(U'\u00FC'), 0x81);
  EXPECT_EQ(cp437::byteOf(U'\u2588'), 0xDB);
  EXPECT_EQ(cp437::byteOf(U'\u20AC'), -1);
  EXPECT_EQ(cp437::byteOf(U'\u00C0'), -1);
  EXPECT_EQ(cp437::byteOf(U'\U0001F600'), -1);
}
