#include "common/cp437qt.h"

#include <gtest/gtest.h>

#include <QStringDecoder>

using namespace kovrin;

TEST(CodePageText, UpperHalfMatchesQtsCodecWhereItHasOne) {
  QStringDecoder dec("IBM437");
  if (!dec.isValid()) GTEST_SKIP() << "this Qt build has no IBM437 codec";
  for (int b = 0x20; b < 256; ++b) {
    if (b == 0x7F) continue;  // DEL: some codecs show it as a house
    // ICU reads 0xE6 as the Greek mu; the code page's own table (and Windows)
    // has the micro sign.
    if (b == 0xE6) continue;
    const std::string one(1, char(b));
    const QString qt = dec.decode(QByteArray(one.data(), 1));
    EXPECT_EQ(cp437::toQString(one), qt) << "byte " << b;
  }
}

TEST(CodePageText, InterfaceTextsGoThroughTheSameRules) {
  const QString typed = QString::fromUtf8("DL0\xC3\x96X \xE2\x82\xAC \xC3\x80");  // Ö € À
  EXPECT_EQ(cp437::fromQString(typed), "DL0\x99X ? \xC0");
  EXPECT_EQ(cp437::fromQString(typed, cp437::Lacking::Question), "DL0\x99X ? ?");
  EXPECT_EQ(cp437::toQString("\x84\x94\x81\x1A\x7F"),
            QString::fromUtf8("\xC3\xA4\xC3\xB6\xC3\xBC\x1A\x7F"));
}
