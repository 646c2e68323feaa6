/*
 * The system facts for the about box come back empty, zero or false, and the platform is always
 * named Unix.
 */
#include "app/ohgwb/ohgwb.h"

namespace kovrin {

QString GETPLATFORMSTRING() { return platformName(4); }
QString platformName(int) { return QStringLiteral("Unix"); }
int GETBUILDNUMBER() { return 0; }
QString GETWINVERSIONSTRING() { return {}; }
QString GETSERVICEPACKSTRING() { return {}; }
int GETSERVICEPACKNT() { return 0; }
int servicePackNumber(const QString&, bool) { return 0; }
bool ISWIN64BIT() { return false; }
int GETCPUSPEED() { return 0; }
// Only the low 32 bits count, and the division is whole: a difference of 1031000 gives 2.
int cpuSpeedFromTicks(quint64 d) { return int(quint32(d) / 515500u); }

}  // namespace kovrin
