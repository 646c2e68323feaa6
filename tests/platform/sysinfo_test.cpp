#include <gtest/gtest.h>

#include <QSysInfo>
#include <chrono>
#include <thread>

#if defined(__x86_64__) || defined(__i386__)
#include <x86intrin.h>
#endif

#if defined(Q_OS_LINUX)
#include <sys/utsname.h>
#endif

#include "platform/sysinfo.h"

using namespace kovrin;

TEST(SysInfo, PlatformNamesByWindowsPlatformId) {
  const struct {
    int id;
    const char* name;
  } cases[] = {{0, "Win32s"}, {1, "Win32"}, {2, "WinNT"}, {3, "WinCE"}, {4, "Unix"},
               {5, "XBox"},   {6, "MacOS"}, {7, "n/a"},   {-1, "n/a"},  {100, "n/a"}};
  for (const auto& c : cases) EXPECT_EQ(platformName(c.id), c.name) << c.id;
}

TEST(SysInfo, ServicePackNumberIsTheLastDigit) {
  const struct {
    const char* text;
    bool win2kOrLater;
    int number;
  } cases[] = {
      {"Service Pack 3", true, 3},
      {"Service Pack 3   ", true, 3},
      {"Service Pack 2a", true, 0},
      {"", true, 0},
      {"   ", true, 0},
      {"1909.1234", true, 4},
      {"Service Pack 3", false, 0},
      {"6.1.0-18-amd64", true, 4},
      {"Service Pack 3\t", true, 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(servicePackNumber(QString::fromLatin1(c.text), c.win2kOrLater), c.number)
        << '"' << c.text << "\" " << c.win2kOrLater;
}

TEST(SysInfo, CpuSpeedUsesTheLow32BitsOfTheTickDifference) {
  EXPECT_EQ(cpuSpeedFromTicks(1446617500ull), 2806);
  EXPECT_EQ(cpuSpeedFromTicks((1ull << 32) + 1446617500ull), 2806);
  EXPECT_EQ(cpuSpeedFromTicks(0xFFFFFFFFull), 8331);
  EXPECT_EQ(cpuSpeedFromTicks(515499), 0);
  EXPECT_EQ(cpuSpeedFromTicks(515500), 1);
}

TEST(SysInfo, FactsOfThisSystem) {
#if defined(Q_OS_WIN)
  EXPECT_EQ(GETPLATFORMSTRING(), "WinNT");
#else
  EXPECT_EQ(GETPLATFORMSTRING(), "Unix");
#if defined(Q_OS_LINUX)
  EXPECT_GT(GETBUILDNUMBER(), 0);  // the kernel's build count, "#1 SMP ..."
#endif
  // No Windows version, so no service pack: neither the text nor its number.
  EXPECT_EQ(GETSERVICEPACKSTRING(), "");
  EXPECT_EQ(GETSERVICEPACKNT(), 0);
#endif
  EXPECT_FALSE(GETWINVERSIONSTRING().isEmpty());
  EXPECT_EQ(ISWIN64BIT(), ISWOW64());
#if defined(Q_OS_WIN)
  // Only a 32-bit process can run under the 64-bit system's emulation.
  if (QSysInfo::WordSize == 64) {
    EXPECT_FALSE(ISWOW64());
  }
#else
  EXPECT_FALSE(ISWOW64());
#endif
  // The system's width, whatever the program's: a 64-bit program needs a
  // 64-bit system.
  if (QSysInfo::WordSize == 64) {
    EXPECT_TRUE(systemIs64Bit());
  }
#if defined(Q_OS_LINUX)
  struct utsname u {};
  ASSERT_EQ(uname(&u), 0);
  const QString machine = QString::fromLatin1(u.machine);
  if (machine == "x86_64" || machine == "aarch64") {
    EXPECT_TRUE(systemIs64Bit()) << u.machine;
  }
  if (machine == "i686" || machine == "armv7l") {
    EXPECT_FALSE(systemIs64Bit()) << u.machine;
  }
#endif
}

// The one measurement of the suite: it takes half a second. Where the sleep
// is exact the speed is the counter's rate over the time slept, within 1 %
// of the rate counted here against the clock (a fixed divisor for a long
// sleep made it 3 % low).
TEST(SysInfo, CpuSpeedMeasuresTheTimeStampCounter) {
  const int mhz = GETCPUSPEED();
#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
  EXPECT_GT(mhz, 100);
  EXPECT_LT(mhz, 20000);
#if !defined(Q_OS_WIN)
  using Clock = std::chrono::steady_clock;
  const auto t0 = Clock::now();
  const quint64 c0 = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const quint64 c1 = __rdtsc();
  const auto t1 = Clock::now();
  const double rate =
      double(c1 - c0) /
      double(std::chrono::duration_cast<std::chrono::microseconds>(t1 - t0).count());
  EXPECT_NEAR(mhz, rate, rate * 0.01);
  EXPECT_EQ(cpuSpeedFromTicks(1048000000ull, std::chrono::microseconds(500000)), 2096);
  EXPECT_EQ(cpuSpeedFromTicks(1048000000ull, std::chrono::microseconds(0)), 0);
#endif
#else
  EXPECT_EQ(mhz, 0);
#endif
}
