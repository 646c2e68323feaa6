#include <gtest/gtest.h>

#include <QStringDecoder>

#include "logbook/codepage.h"

using namespace kovrin;

TEST(CodePage, EveryByteSurvivesTheRoundTrip) {
  for (int b = 0; b < 256; ++b) {
    const std::string one(1, char(b));
    EXPECT_EQ(cp437::fromUtf8(cp437::toUtf8(one)), one) << "byte " << b;
  }
}

TEST(CodePage, UpperHalfMatchesQtsCodecWhereItHasOne) {
  QStringDecoder dec("IBM437");
  if (!dec.isValid()) GTEST_SKIP() << "this Qt build has no IBM437 codec";
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;  // DEL: some codecs show it as a house
    // ICU reads 0xE6 as the Greek mu; the code page's own table (and Windows)
    // has the micro sign, which is also the Latin-1 character.
    if (b == 0xE6) {
      EXPECT_EQ(cp437::codePoint(0xE6), U'\u00B5');
      continue;
    }
    const std::string one(1, char(b));
    const QString qt = dec.decode(QByteArray(one.data(), 1));
    EXPECT_EQ(cp437::toQString(one), qt) << "byte " << b;
  }
}

TEST(CodePage, FromUtf8WithFallback) {
  struct Case {
    const char* utf8;
    std::string cp437;
  } cases[] = {
      {"DL1ABC via bureau", "DL1ABC via bureau"},
      {"Gr\xC3\xBC\xC3\x9F"
       "e",
       "Gr\x81\xE1"
       "e"},                      // ü ß
      {"\xC3\x80", "\xC0"},       // À lacks in 437: its Latin-1 byte
      {"\xC2\xA0", "\xFF"},       // no-break space has a 437 byte
      {"\xE2\x82\xAC", "?"},      // € lacks and is above 255
      {"\xF0\x9F\x98\x80", "?"},  // one character beyond the BMP, one "?"
      {"\xE2\x94\x80", "\xC4"},   // box drawing ─
      {"a\xC3", "a?"},            // cut sequence
      {"\xC0\xAF", "??"},         // overlong
      {"\xED\xA0\x80", "???"},    // encoded surrogate
      {"\xE2\x82"
       "x",
       "??x"},
  };
  for (const Case& c : cases) EXPECT_EQ(cp437::fromUtf8(c.utf8), c.cp437) << c.utf8;
}

TEST(CodePage, QStringGoesThroughTheSameRule) {
  EXPECT_EQ(cp437::fromQString(QString::fromUtf8("DL0\xC3\x96X \xE2\x82\xAC")), "DL0\x99X ?");
  EXPECT_EQ(cp437::toQString("\x84\x94\x81"), QString::fromUtf8("\xC3\xA4\xC3\xB6\xC3\xBC"));
}
