#pragma once

#include <QString>

namespace kovrin {

// The system's version record: on Windows what GetVersionExA reports (the
// build only in its low 16 bits on platform 1). Elsewhere the platform id is
// 4 ("Unix") with no Windows version (0.0), the kernel's build count and its
// release text as the service pack, so every Windows test below is false.
struct WinVersionInfo {
  unsigned major = 0;
  unsigned minor = 0;
  unsigned build = 0;
  int platformId = 4;
  QString servicePack;
};
WinVersionInfo GETWINVERSIONINFO();
unsigned GETMAJORVERSION();
unsigned GETMINORVERSION();
int GETPLATFORMID();

// Version tests. Each is a function of a version record (and, where named,
// of the product name, edition or service-pack text of the version query);
// the overload without arguments asks this system.
bool ISWINNT(const WinVersionInfo& v);
bool ISWIN9X(const WinVersionInfo& v);
bool ISWIN95(const WinVersionInfo& v);
bool ISWIN98(const WinVersionInfo& v);
bool ISWINME(const WinVersionInfo& v);
bool ISWINNT351(const WinVersionInfo& v);
bool ISWINNT4(const WinVersionInfo& v);
bool ISWIN2K(const WinVersionInfo& v);
bool ISWINXP(const WinVersionInfo& v);
bool ISWIN2003(const WinVersionInfo& v);
bool ISWINVISTA(const WinVersionInfo& v);
bool ISWIN2KORLATER(const WinVersionInfo& v);
bool ISVISTAORLATER(const WinVersionInfo& v);
bool ISWIN10ORLATER(const WinVersionInfo& v);
bool ISWINXPORLATER(const WinVersionInfo& v);
bool ISWIN8ORLATER(const WinVersionInfo& v);
bool ISWIN8(const WinVersionInfo& v);
bool ISWIN81(const WinVersionInfo& v);
bool ISWIN7(const WinVersionInfo& v, const QString& versionString);
bool ISWIN10(const WinVersionInfo& v, const QString& versionString);
bool ISSERVER(const WinVersionInfo& v, const QString& versionString);
bool ISWINXPHOME(const WinVersionInfo& v, const QString& edition);
bool ISWINXPPRO(const WinVersionInfo& v, const QString& edition);
bool ISWINXPSP2(const WinVersionInfo& v, const QString& servicePackString);
bool ISWINXPSP3(const WinVersionInfo& v, const QString& servicePackString);
bool ISWINNT();
bool ISWIN9X();
bool ISWIN95();
bool ISWIN98();
bool ISWINME();
bool ISWINNT351();
bool ISWINNT4();
bool ISWIN2K();
bool ISWINXP();
bool ISWIN2003();
bool ISWINVISTA();
bool ISWIN2KORLATER();
bool ISVISTAORLATER();
bool ISWIN10ORLATER();
bool ISWINXPORLATER();
bool ISWIN8ORLATER();
bool ISWIN8();
bool ISWIN81();
bool ISWIN7();
bool ISWIN10();
bool ISSERVER();
bool ISWINXPHOME();
bool ISWINXPPRO();
bool ISWINXPSP2();
bool ISWINXPSP3();
bool ISMEDIACENTER();
// The edition of the version query ("Home Edition", "Professional", ...);
// empty off Windows.
QString windowsEdition();

}  // namespace kovrin
