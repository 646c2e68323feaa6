#include "platform/sysinfo.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <chrono>
#include <iterator>
#include <thread>

#include "platform/winversion.h"

#if defined(Q_OS_WIN)
#include <windows.h>

#include <QSettings>

#include "platform/winapi.h"
#else
#include <sys/utsname.h>
#endif

#if defined(_MSC_VER) && (defined(_M_X64) || defined(_M_IX86))
#include <intrin.h>
#define KOVRIN_HAVE_TSC 1
#elif (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#include <x86intrin.h>
#define KOVRIN_HAVE_TSC 1
#endif

namespace kovrin {

namespace {

#if defined(Q_OS_WIN)

WinVersionInfo versionInfo() {
  WinVersionInfo v;
  OSVERSIONINFOA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
  // Deprecated, but the manifest makes it report the real version.
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
  if (!GetVersionExA(&vi)) return v;
  v.major = vi.dwMajorVersion;
  v.minor = vi.dwMinorVersion;
  v.platformId = int(vi.dwPlatformId);
  v.build = v.platformId == 1 ? (vi.dwBuildNumber & 0xFFFF) : vi.dwBuildNumber;
  v.servicePack = QString::fromLocal8Bit(vi.szCSDVersion);
  return v;
}

QString currentVersionValue(const QString& name) {
  const QSettings key(
      QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion"),
      QSettings::NativeFormat);
  return key.value(name).toString();
}

#else

// The leading number of a text, as far as it goes ("6.1.0-18" gives 6).
unsigned leadingNumber(const QString& s) {
  const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("^\\d+")).match(s);
  return m.hasMatch() ? m.captured().toUInt() : 0;
}

// Off Windows: no Windows version, so that no Windows test holds, and no
// service pack; the build is the kernel's build count ("#1 SMP ...").
WinVersionInfo versionInfo() {
  WinVersionInfo v;
  v.platformId = 4;
  struct utsname u {};
  if (uname(&u) != 0) return v;
  QString build = QString::fromLocal8Bit(u.version);
  if (build.startsWith(QLatin1Char('#'))) build.remove(0, 1);
  v.build = leadingNumber(build);
  return v;
}

#endif

}  // namespace

WinVersionInfo GETWINVERSIONINFO() {
  return versionInfo();
}

QString platformName(int platformId) {
  static const char* const names[] = {"Win32s", "Win32", "WinNT", "WinCE", "Unix", "XBox", "MacOS"};
  if (platformId < 0 || platformId >= int(std::size(names))) return QStringLiteral("n/a");
  return QString::fromLatin1(names[platformId]);
}

QString GETPLATFORMSTRING() {
  return platformName(versionInfo().platformId);
}

int GETBUILDNUMBER() {
  return int(versionInfo().build);
}

QString GETWINVERSIONSTRING() {
#if defined(Q_OS_WIN)
  if (versionInfo().major >= 10) {
    const QString name = currentVersionValue(QStringLiteral("ProductName"));
    if (!name.isEmpty()) return name;
  }
#endif
  return QSysInfo::prettyProductName();
}

QString GETSERVICEPACKSTRING() {
#if defined(Q_OS_WIN)
  const WinVersionInfo v = versionInfo();
  if (v.major >= 10) {
    return currentVersionValue(QStringLiteral("ReleaseId")) + QLatin1Char('.') +
           currentVersionValue(QStringLiteral("UBR"));
  }
  return v.servicePack;
#else
  return versionInfo().servicePack;
#endif
}

int servicePackNumber(const QString& servicePack, bool win2kOrLater) {
  if (!win2kOrLater) return 0;
  qsizetype n = servicePack.size();
  while (n > 0 && servicePack.at(n - 1) == QLatin1Char(' ')) --n;
  if (n == 0) return 0;
  const QChar last = servicePack.at(n - 1);
  return last >= QLatin1Char('0') && last <= QLatin1Char('9') ? last.unicode() - '0' : 0;
}

int GETSERVICEPACKNT(const WinVersionInfo& v, const QString& servicePackString) {
  return servicePackNumber(servicePackString, ISWIN2KORLATER(v));
}

// Off Windows the record's major version is 0, which is older than 2000:
// no service pack.
int GETSERVICEPACKNT() {
  return GETSERVICEPACKNT(versionInfo(), GETSERVICEPACKSTRING());
}

bool ISWOW64() {
#if defined(Q_OS_WIN)
  return winapi::isWow64Process();
#else
  return false;
#endif
}

bool ISWIN64BIT() {
  return ISWOW64();
}

bool systemIs64Bit() {
  if (QSysInfo::WordSize == 64) return true;
#if defined(Q_OS_WIN)
  return ISWIN64BIT();
#else
  // The kernel's machine: x86_64, arm64, ppc64, riscv64, ...
  return QSysInfo::currentCpuArchitecture().contains(QLatin1String("64"));
#endif
}

int cpuSpeedFromTicks(quint64 tickDifference) {
  return int(quint32(tickDifference) / 515500u);
}

int cpuSpeedFromTicks(quint64 tickDifference, std::chrono::nanoseconds slept) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(slept).count();
  return us > 0 ? int(tickDifference / quint64(us)) : 0;
}

// Counts time-stamp ticks over half a second. Without a time-stamp counter
// there is nothing to measure and the speed is 0.
int GETCPUSPEED() {
#if defined(KOVRIN_HAVE_TSC)
#if defined(Q_OS_WIN)
  const HANDLE process = GetCurrentProcess();
  const HANDLE thread = GetCurrentThread();
  const DWORD oldClass = GetPriorityClass(process);
  const int oldPriority = GetThreadPriority(thread);
  SetPriorityClass(process, REALTIME_PRIORITY_CLASS);
  SetThreadPriority(thread, THREAD_PRIORITY_TIME_CRITICAL);
#endif
  // A normal user cannot raise a process to real-time priority elsewhere;
  // the measurement runs at the priority it has.
  std::this_thread::sleep_for(std::chrono::milliseconds(10));
  using Clock = std::chrono::steady_clock;
  const Clock::time_point from = Clock::now();
  const quint64 start = __rdtsc();
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const quint64 end = __rdtsc();
  const Clock::time_point to = Clock::now();
#if defined(Q_OS_WIN)
  SetThreadPriority(thread, oldPriority);
  SetPriorityClass(process, oldClass);
  (void)from;
  (void)to;
  return cpuSpeedFromTicks(end - start);
#else
  // The sleep here ends when asked, or later under load: the ticks go by
  // the time that passed.
  return cpuSpeedFromTicks(end - start, to - from);
#endif
#else
  return 0;
#endif
}

}  // namespace kovrin
