#include "platform/sound.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <cmath>
#include <limits>
#include <vector>

using namespace kovrin;

namespace {

std::vector<int> samplesOf(const QByteArray& bytes) {
  std::vector<int> v;
  for (char c : bytes) v.push_back(quint8(c));
  return v;
}

TEST(ToneSamples, LengthIs2100SamplesAUnit) {
  const struct {
    double duration;
    qsizetype samples;
  } cases[] = {{1, 2100}, {2, 4200}, {0.5, 1050}, {0.0001, 0}, {0, 0}, {-1, 0}};
  for (const auto& c : cases)
    EXPECT_EQ(toneSamples(440, c.duration, 127, true).size(), c.samples) << c.duration;
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(toneSamples(nan, 1, 127, true).isEmpty());
  EXPECT_TRUE(toneSamples(inf, 1, 127, true).isEmpty());
  EXPECT_TRUE(toneSamples(440, nan, 127, true).isEmpty());
  EXPECT_TRUE(toneSamples(440, inf, 127, true).isEmpty());
}

// 441 Hz has a period of 100 samples. The angle step uses 3.14159, a little
// less than pi, so a full period falls just short of the peak and truncates
// to one below it.
TEST(ToneSamples, WithoutFadeACosineAround127) {
  const struct {
    int volume;
    int at0, at25, at50, at100;
  } cases[] = {
      {100, 227, 127, 27, 226}, {127, 254, 127, 0, 253},
      {-100, 27, 126, 226, 27},  // signed: the wave starts low
      {200, 71, 126, 182, 71},   // 8 bits: 200 is -56
      {356, 227, 127, 27, 226},  // 356 is 100
      {-128, 0, 126, 254, 0},    // 127 - 128 stays at 0
      {0, 127, 127, 127, 127},
  };
  for (const auto& c : cases) {
    const std::vector<int> s = samplesOf(toneSamples(441, 1, c.volume, false));
    ASSERT_EQ(s.size(), 2100u);
    EXPECT_EQ(s[0], c.at0) << c.volume;
    EXPECT_EQ(s[25], c.at25) << c.volume;
    EXPECT_EQ(s[50], c.at50) << c.volume;
    EXPECT_EQ(s[100], c.at100) << c.volume;
    EXPECT_EQ(s[2099], s[99]) << c.volume;
  }
}

// At 0 Hz every cosine is 1, so each sample shows the amplitude itself.
TEST(ToneSamples, FadeRisesBy1AndFallsBy2) {
  const std::vector<int> s = samplesOf(toneSamples(0, 1, 10, true));
  ASSERT_EQ(s.size(), 2100u);
  for (int i = 0; i <= 10; ++i) EXPECT_EQ(s[i], 127 + i) << i;
  for (size_t i = 11; i <= 2090; ++i) ASSERT_EQ(s[i], 137) << i;
  const std::vector<int> tail(s.end() - 9, s.end());
  EXPECT_EQ(tail, (std::vector<int>{135, 133, 131, 129, 127, 127, 127, 127, 127}));

  EXPECT_EQ(samplesOf(toneSamples(0, 1, 10, false)), std::vector<int>(2100, 137));
}

// The envelope of any tone: up by 1 to at most the volume, level, down by 2
// to nothing (the last step may be 1), silent to the end.
TEST(ToneSamples, FadeEnvelopeOfShortAndLongTones) {
  const struct {
    double duration;
    int volume;
    int peak;
  } cases[] = {{1, 127, 127}, {0.05, 127, 53}, {3, 64, 64}, {0.01, 30, 11}, {1, -5, 0}};
  for (const auto& c : cases) {
    const std::vector<int> s = samplesOf(toneSamples(0, c.duration, c.volume, true));
    ASSERT_FALSE(s.empty());
    int peak = 0;
    size_t i = 1;
    EXPECT_EQ(s[0], 127);
    for (; i < s.size() && s[i] - s[i - 1] == 1; ++i) {
    }
    for (; i < s.size() && s[i] == s[i - 1] && s[i] > 127; ++i) {
    }
    peak = s[i - 1] - 127;
    for (; i < s.size() && s[i - 1] - s[i] == 2; ++i) {
    }
    if (i < s.size() && s[i] == 127 && s[i - 1] == 128) ++i;
    for (; i < s.size(); ++i) ASSERT_EQ(s[i], 127) << c.duration << ' ' << c.volume << " at " << i;
    EXPECT_EQ(peak, c.peak) << c.duration << ' ' << c.volume;
    EXPECT_EQ(s.back(), 127);
  }
}

TEST(ToneSamples, FadeShapesTheWave) {
  const std::vector<int> faded = samplesOf(toneSamples(441, 1, 100, true));
  const std::vector<int> plain = samplesOf(toneSamples(441, 1, 100, false));
  EXPECT_EQ(faded[0], 127);
  EXPECT_EQ(plain[0], 227);
  EXPECT_EQ(faded[1000], plain[1000]) << "the plateau is the plain tone";
  EXPECT_EQ(faded[1100], plain[1100]);
  EXPECT_EQ(faded.back(), 127);
}

// The sound library reads the configuration named here when it first opens a
// device; ctest runs each case in a process of its own.
class SoundOutput : public ::testing::Test {
 protected:
  void useConfig(const QByteArray& text) {
    ASSERT_TRUE(m_dir.isValid());
    QFile f(m_dir.filePath(QStringLiteral("asound.conf")));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(text);
    f.close();
    qputenv("ALSA_CONFIG_PATH", f.fileName().toLocal8Bit());
  }
  // A default device that writes what it is given to a file.
  QString useFileDevice() {
    const QString path = m_dir.filePath(QStringLiteral("tone.raw"));
    useConfig("pcm.!default {\n  type file\n  slave { pcm { type null } }\n  file \"" +
              path.toLocal8Bit() + "\"\n  format \"raw\"\n}\n");
    return path;
  }
  static QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  QTemporaryDir m_dir;
};

#if defined(Q_OS_LINUX)

TEST_F(SoundOutput, PlaysTheToneOnTheDefaultDevice) {
  const QString path = useFileDevice();
  SOUND(441, 1, 100, false);
  EXPECT_EQ(contents(path), toneSamples(441, 1, 100, false));
}

TEST_F(SoundOutput, DefaultsAreOneUnitFullVolumeWithFade) {
  const QString path = useFileDevice();
  SOUND(880);
  EXPECT_EQ(contents(path), toneSamples(880, 1, 127, true));
}

TEST_F(SoundOutput, NoFrequencyNoTone) {
  const QString path = useFileDevice();
  SOUND(std::nullopt, 1, 127, true);
  SOUND(std::numeric_limits<double>::quiet_NaN());
  SOUND(std::numeric_limits<double>::infinity());
  EXPECT_FALSE(QFile::exists(path)) << "the device was not even opened";
}

TEST_F(SoundOutput, PlaySamplesWritesThemAsTheyAre) {
  const QString path = useFileDevice();
  const QByteArray samples("\x00\x7F\xFF\x80\x01", 5);
  EXPECT_TRUE(playSamples(samples));
  EXPECT_EQ(contents(path), samples);
}

#endif

// No device: a ten-minute tone returns at once (the case would run into its
// time limit otherwise).
TEST_F(SoundOutput, WithoutADeviceNothingIsPlayed) {
  useConfig("");
  EXPECT_FALSE(playSamples(toneSamples(440, 1, 127, true)));
  SOUND(440, 12600, 127, true);
  SOUND(440);
}

}  // namespace
