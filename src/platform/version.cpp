/*
 * Decides which Windows release a version record describes. Each test is a pure function of the
 * record, and for some tests also of a product name, edition or service-pack text, so it can be
 * checked with made-up values. The no-argument overloads build those inputs afresh on every call
 * from GETWINVERSIONINFO, GETWINVERSIONSTRING, windowsEdition or GETSERVICEPACKSTRING; nothing is
 * cached.
 */
#include "platform/sysinfo.h"
#include "platform/winversion.h"

#if defined(Q_OS_WIN)
#include <windows.h>
#endif

namespace kovrin {

namespace {

// Both numbers must match exactly: 6.1 is not 6.0.
bool isVersion(const WinVersionInfo& v, unsigned major, unsigned minor) {
  return v.major == major && v.minor == minor;
}

// Compares the major number first, then the minor: 10.0 passes atLeast(6, 2) on its major alone,
// while 5.0 fails atLeast(5, 1) on its minor.
bool atLeast(const WinVersionInfo& v, unsigned major, unsigned minor) {
  return v.major > major || (v.major == major && v.minor >= minor);
}

}  // namespace

unsigned GETMAJORVERSION() {
  return GETWINVERSIONINFO().major;
}
unsigned GETMINORVERSION() {
  return GETWINVERSIONINFO().minor;
}
int GETPLATFORMID() {
  return GETWINVERSIONINFO().platformId;
}

// Platform id 2 is the one platformName calls "WinNT", and 1 is the one it calls "Win32".
bool ISWINNT(const WinVersionInfo& v) {
  return v.platformId == 2;
}
bool ISWIN9X(const WinVersionInfo& v) {
  return v.platformId == 1;
}
bool ISWIN95(const WinVersionInfo& v) {
  return ISWIN9X(v) && isVersion(v, 4, 0);
}
bool ISWIN98(const WinVersionInfo& v) {
  return ISWIN9X(v) && isVersion(v, 4, 10);
}
bool ISWINME(const WinVersionInfo& v) {
  return ISWIN9X(v) && isVersion(v, 4, 90);
}
bool ISWINNT351(const WinVersionInfo& v) {
  return ISWINNT(v) && isVersion(v, 3, 51);
}
bool ISWINNT4(const WinVersionInfo& v) {
  return ISWINNT(v) && isVersion(v, 4, 0);
}
// This test and the three after it check only the version numbers, not the platform id.
bool ISWIN2K(const WinVersionInfo& v) {
  return isVersion(v, 5, 0);
}
bool ISWINXP(const WinVersionInfo& v) {
  return isVersion(v, 5, 1);
}
bool ISWIN2003(const WinVersionInfo& v) {
  return isVersion(v, 5, 2);
}
bool ISWINVISTA(const WinVersionInfo& v) {
  return isVersion(v, 6, 0);
}
bool ISWIN2KORLATER(const WinVersionInfo& v) {
  return v.major >= 5;
}
bool ISVISTAORLATER(const WinVersionInfo& v) {
  return v.major >= 6;
}
bool ISWIN10ORLATER(const WinVersionInfo& v) {
  return v.major >= 10;
}
// Unlike the major-only tests above, this one also requires the NT platform.
bool ISWINXPORLATER(const WinVersionInfo& v) {
  return ISWINNT(v) && atLeast(v, 5, 1);
}
bool ISWIN8ORLATER(const WinVersionInfo& v) {
  return atLeast(v, 6, 2);
}
bool ISWIN8(const WinVersionInfo& v) {
  return ISWIN8ORLATER(v) && isVersion(v, 6, 2);
}
bool ISWIN81(const WinVersionInfo& v) {
  return ISWIN8ORLATER(v) && isVersion(v, 6, 3);
}
// The product name tells 7 from Server 2008 R2 and 10 from Server 2016 and
// later, which share their version numbers.
bool ISWIN7(const WinVersionInfo& v, const QString& versionString) {
  // A substring test on the product name: "Windows 7 Ultimate" at 6.1 passes, and so would any
  // name at 6.0 or later that holds a 7 anywhere.
  return atLeast(v, 6, 0) && versionString.contains(QLatin1Char('7'));
}
bool ISWIN10(const WinVersionInfo& v, const QString& versionString) {
  return ISWIN10ORLATER(v) && versionString.contains(QLatin1String("10"));
}
bool ISSERVER(const WinVersionInfo& v, const QString& versionString) {
  return atLeast(v, 6, 0) && versionString.contains(QLatin1String("Server"));
}
// windowsEdition gives "Home Edition" or "Professional", which hold "Home" and "Pro" respectively.
bool ISWINXPHOME(const WinVersionInfo& v, const QString& edition) {
  return ISWINXP(v) && edition.contains(QLatin1String("Home"));
}
bool ISWINXPPRO(const WinVersionInfo& v, const QString& edition) {
  return ISWINXP(v) && edition.contains(QLatin1String("Pro"));
}
// GETSERVICEPACKNT takes the last digit of the text once the major version is 5 or more: "Service
// Pack 2" gives 2.
bool ISWINXPSP2(const WinVersionInfo& v, const QString& servicePackString) {
  return ISWINXP(v) && GETSERVICEPACKNT(v, servicePackString) == 2;
}
bool ISWINXPSP3(const WinVersionInfo& v, const QString& servicePackString) {
  return ISWINXP(v) && GETSERVICEPACKNT(v, servicePackString) == 3;
}

bool ISWINNT() {
  return ISWINNT(GETWINVERSIONINFO());
}
bool ISWIN9X() {
  return ISWIN9X(GETWINVERSIONINFO());
}
bool ISWIN95() {
  return ISWIN95(GETWINVERSIONINFO());
}
bool ISWIN98() {
  return ISWIN98(GETWINVERSIONINFO());
}
bool ISWINME() {
  return ISWINME(GETWINVERSIONINFO());
}
bool ISWINNT351() {
  return ISWINNT351(GETWINVERSIONINFO());
}
bool ISWINNT4() {
  return ISWINNT4(GETWINVERSIONINFO());
}
bool ISWIN2K() {
  return ISWIN2K(GETWINVERSIONINFO());
}
bool ISWINXP() {
  return ISWINXP(GETWINVERSIONINFO());
}
bool ISWIN2003() {
  return ISWIN2003(GETWINVERSIONINFO());
}
bool ISWINVISTA() {
  return ISWINVISTA(GETWINVERSIONINFO());
}
bool ISWIN2KORLATER() {
  return ISWIN2KORLATER(GETWINVERSIONINFO());
}
bool ISVISTAORLATER() {
  return ISVISTAORLATER(GETWINVERSIONINFO());
}
bool ISWIN10ORLATER() {
  return ISWIN10ORLATER(GETWINVERSIONINFO());
}
bool ISWINXPORLATER() {
  return ISWINXPORLATER(GETWINVERSIONINFO());
}
bool ISWIN8ORLATER() {
  return ISWIN8ORLATER(GETWINVERSIONINFO());
}
bool ISWIN8() {
  return ISWIN8(GETWINVERSIONINFO());
}
bool ISWIN81() {
  return ISWIN81(GETWINVERSIONINFO());
}
// The product name comes from the registry's ProductName on 10 and later, and otherwise from Qt's
// pretty product name.
bool ISWIN7() {
  return ISWIN7(GETWINVERSIONINFO(), GETWINVERSIONSTRING());
}
bool ISWIN10() {
  return ISWIN10(GETWINVERSIONINFO(), GETWINVERSIONSTRING());
}
bool ISSERVER() {
  return ISSERVER(GETWINVERSIONINFO(), GETWINVERSIONSTRING());
}
bool ISWINXPHOME() {
  return ISWINXPHOME(GETWINVERSIONINFO(), windowsEdition());
}
bool ISWINXPPRO() {
  return ISWINXPPRO(GETWINVERSIONINFO(), windowsEdition());
}
bool ISWINXPSP2() {
  return ISWINXPSP2(GETWINVERSIONINFO(), GETSERVICEPACKSTRING());
}
bool ISWINXPSP3() {
  return ISWINXPSP3(GETWINVERSIONINFO(), GETSERVICEPACKSTRING());
}

bool ISMEDIACENTER() {
#if defined(Q_OS_WIN)
  // Any nonzero answer counts as true.
  return GetSystemMetrics(87) != 0;  // SM_MEDIACENTER
#else
  return false;
#endif
}

QString windowsEdition() {
#if defined(Q_OS_WIN)
  OSVERSIONINFOEXA vi{};
  vi.dwOSVersionInfoSize = sizeof vi;
#if defined(_MSC_VER)
#pragma warning(suppress : 4996)
#endif
  // The extended record starts with the base layout, and its larger size field asks for the extra
  // fields. On failure the edition is empty, so the Home and Pro tests are false.
  if (!GetVersionExA(reinterpret_cast<OSVERSIONINFOA*>(&vi))) return QString();
  // Any non-workstation product type is reported as "Server" before the suite mask is looked at;
  // among workstations only the personal suite bit gives "Home Edition".
  if (vi.wProductType != VER_NT_WORKSTATION) return QStringLiteral("Server");
  if (vi.wSuiteMask & VER_SUITE_PERSONAL) return QStringLiteral("Home Edition");
  return QStringLiteral("Professional");
#else
  return QString();
#endif
}

}  // namespace kovrin
