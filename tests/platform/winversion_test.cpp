/*
 * Checks the Windows version predicates against a table of described systems and against the
 * running system. Each System pairs a version record with its product, edition and service-pack
 * texts, the names of the predicates that must hold, and the expected service-pack number. kTests
 * wraps each predicate, whether it reads only the record or also one text, into one callable over
 * a System, so a single loop checks every predicate on every row. The ThisSystem test relies on
 * its results array listing the predicates in the same order as kTests.
 */
#include "platform/winversion.h"

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>

#include "platform/sysinfo.h"

using namespace kovrin;

namespace {

// A system as the version query sees it.
struct System {
  const char* name;
  // Built positionally as major, minor, a third number, platform id and service-pack text;
  // platform id 1 marks the 9x rows, 2 NT, 3 CE and 4 Unix, as platformName names them.
  WinVersionInfo record;
  const char* product;  // GETWINVERSIONSTRING
  const char* edition;
  const char* servicePack;      // GETSERVICEPACKSTRING
  // Names must be spelled exactly as in kTests; EachTestOfEachSystem rejects any that match no
  // predicate.
  std::set<std::string> holds;  // the tests that are true; all others false
  // The expected GETSERVICEPACKNT result for servicePack: 0 before 2000 and whenever the text does
  // not end in a bare digit.
  int servicePackNT;
};

struct VersionTest {
  const char* name;
  std::function<bool(const System&)> test;
};

// The function pointer is captured by value, so the returned lambda stays usable after this call
// returns.
VersionTest onRecord(const char* name, bool (*fn)(const WinVersionInfo&)) {
  return {name, [fn](const System& s) { return fn(s.record); }};
}

using TextTest = bool (*)(const WinVersionInfo&, const QString&);
// text is a pointer to one of System's string members, so one adapter serves predicates that read
// product, edition or servicePack; the chosen field is converted from Latin-1 on every call.
VersionTest onText(const char* name, TextTest fn, const char* System::*text) {
  return {name, [fn, text](const System& s) { return fn(s.record, QString::fromLatin1(s.*text)); }};
}

// Order matters: ThisSystem names a failing result by its index into this array and checks that
// both arrays have the same length.
const VersionTest kTests[] = {
    onRecord("ISWINNT", ISWINNT),
    onRecord("ISWIN9X", ISWIN9X),
    onRecord("ISWIN95", ISWIN95),
    onRecord("ISWIN98", ISWIN98),
    onRecord("ISWINME", ISWINME),
    onRecord("ISWINNT351", ISWINNT351),
    onRecord("ISWINNT4", ISWINNT4),
    onRecord("ISWIN2K", ISWIN2K),
    onRecord("ISWINXP", ISWINXP),
    onRecord("ISWIN2003", ISWIN2003),
    onRecord("ISWINVISTA", ISWINVISTA),
    onRecord("ISWIN2KORLATER", ISWIN2KORLATER),
    onRecord("ISVISTAORLATER", ISVISTAORLATER),
    onRecord("ISWIN10ORLATER", ISWIN10ORLATER),
    onRecord("ISWINXPORLATER", ISWINXPORLATER),
    onRecord("ISWIN8ORLATER", ISWIN8ORLATER),
    onRecord("ISWIN8", ISWIN8),
    onRecord("ISWIN81", ISWIN81),
    onText("ISWIN7", ISWIN7, &System::product),
    onText("ISWIN10", ISWIN10, &System::product),
    onText("ISSERVER", ISSERVER, &System::product),
    onText("ISWINXPHOME", ISWINXPHOME, &System::edition),
    onText("ISWINXPPRO", ISWINXPPRO, &System::edition),
    onText("ISWINXPSP2", ISWINXPSP2, &System::servicePack),
    onText("ISWINXPSP3", ISWINXPSP3, &System::servicePack),
};

// The NT family from 2000 on has all of these.
#define NT5 "ISWINNT", "ISWIN2KORLATER"
// Each level is the one before plus its own "or later" name, so NT10 expands to ISWINNT,
// ISWIN2KORLATER, ISWINXPORLATER, ISVISTAORLATER, ISWIN8ORLATER and ISWIN10ORLATER.
#define NT51 NT5, "ISWINXPORLATER"
#define NT6 NT51, "ISVISTAORLATER"
#define NT62 NT6, "ISWIN8ORLATER"
#define NT10 NT62, "ISWIN10ORLATER"

// Rows that share a record but differ in text, such as 7 and Server 2008 R2 or the XP editions,
// expect different results, so the text alone tells ISWIN7, ISSERVER and the XP edition and
// service-pack tests apart. Build-style texts give their last digit, as "1809.5576" gives 6.
const System kSystems[] = {
    {"95", {4, 0, 950, 1, ""}, "Windows 95", "", "", {"ISWIN9X", "ISWIN95"}, 0},
    {"98", {4, 10, 2222, 1, " A "}, "Windows 98", "", " A ", {"ISWIN9X", "ISWIN98"}, 0},
    {"ME", {4, 90, 3000, 1, " "}, "Windows ME", "", " ", {"ISWIN9X", "ISWINME"}, 0},
    {"NT 3.51",
     {3, 51, 1057, 2, "Service Pack 5"},
     "Windows NT 3.51",
     "",
     "Service Pack 5",
     {"ISWINNT", "ISWINNT351"},
     0},
    {"NT 4",
     {4, 0, 1381, 2, "Service Pack 6"},
     "Windows NT 4.0",
     "Workstation",
     "Service Pack 6",
     {"ISWINNT", "ISWINNT4"},
     0},
    {"2000",
     {5, 0, 2195, 2, "Service Pack 4"},
     "Windows 2000",
     "Professional",
     "Service Pack 4",
     {NT5, "ISWIN2K"},
     4},
    {"XP Home SP2",
     {5, 1, 2600, 2, "Service Pack 2"},
     "Windows XP",
     "Home Edition",
     "Service Pack 2",
     {NT51, "ISWINXP", "ISWINXPHOME", "ISWINXPSP2"},
     2},
    {"XP Professional SP3",
     {5, 1, 2600, 2, "Service Pack 3"},
     "Windows XP",
     "Professional",
     "Service Pack 3",
     {NT51, "ISWINXP", "ISWINXPPRO", "ISWINXPSP3"},
     3},
    {"XP Professional SP2a",
     {5, 1, 2600, 2, "Service Pack 2a"},
     "Windows XP",
     "Professional",
     "Service Pack 2a",
     {NT51, "ISWINXP", "ISWINXPPRO"},
     0},
    {"2003",
     {5, 2, 3790, 2, "Service Pack 2"},
     "Windows Server 2003",
     "Server",
     "Service Pack 2",
     {NT51, "ISWIN2003"},
     2},
    {"Vista",
     {6, 0, 6002, 2, "Service Pack 2"},
     "Windows Vista",
     "Professional",
     "Service Pack 2",
     {NT6, "ISWINVISTA"},
     2},
    {"7",
     {6, 1, 7601, 2, "Service Pack 1"},
     "Windows 7",
     "Professional",
     "Service Pack 1",
     {NT6, "ISWIN7"},
     1},
    {"8", {6, 2, 9200, 2, ""}, "Windows 8", "Professional", "", {NT62, "ISWIN8"}, 0},
    {"8.1", {6, 3, 9600, 2, ""}, "Windows 8.1", "Professional", "", {NT62, "ISWIN81"}, 0},
    {"10",
     {10, 0, 19045, 2, ""},
     "Windows 10 Pro",
     "Professional",
     "2009.3803",
     {NT10, "ISWIN10"},
     3},
    {"Server 2008 R2, the version of 7",
     {6, 1, 7601, 2, "Service Pack 1"},
     "Windows Server 2008 R2 Standard",
     "Server",
     "Service Pack 1  ",
     {NT6, "ISSERVER"},
     1},
    {"Server 2019, the version of 10",
     {10, 0, 17763, 2, ""},
     "Windows Server 2019 Datacenter",
     "Server",
     "1809.5576",
     {NT10, "ISSERVER"},
     6},
    // Not of the NT family: the version-only tests hold, the NT ones do not.
    {"CE 6.0",
     {6, 0, 0, 3, ""},
     "Windows CE",
     "",
     "",
     {"ISWIN2KORLATER", "ISVISTAORLATER", "ISWINVISTA"},
     0},
    {"Unix",
     {0, 0, 1, 4, "6.1.0-18-amd64"},
     "Debian GNU/Linux 12 (bookworm)",
     "",
     "6.1.0-18-amd64",
     {},
     0},
};

// Checks both directions: every predicate agrees with holds, and every name in holds is a real
// predicate, so a misspelled name fails instead of quietly leaving a true result unexpected.
TEST(WinVersion, EachTestOfEachSystem) {
  for (const System& s : kSystems) {
    for (const VersionTest& t : kTests)
      EXPECT_EQ(t.test(s), s.holds.count(t.name) == 1) << s.name << ": " << t.name;
    for (const std::string& name : s.holds) {
      bool known = false;
      for (const VersionTest& t : kTests) known = known || name == t.name;
      EXPECT_TRUE(known) << s.name << ": no test " << name;
    }
  }
}

// The System's servicePack text is passed, not the record's; for Server 2008 R2 it carries
// trailing spaces and still gives 1.
TEST(WinVersion, ServicePackNumberOfEachSystem) {
  for (const System& s : kSystems)
    EXPECT_EQ(GETSERVICEPACKNT(s.record, s.servicePack), s.servicePackNT) << s.name;
}

// Numbers count only from major version 5: NT 4 gives 0 even for a text ending in a digit, and a
// letter after the digit, as in "3a", also gives 0.
TEST(WinVersion, ServicePackNumberCountsFrom2000On) {
  const WinVersionInfo nt4{4, 0, 1381, 2, ""}, win2000{5, 0, 2195, 2, ""}, xp{5, 1, 2600, 2, ""};
  const struct {
    const WinVersionInfo& record;
    const char* text;
    int number;
  } cases[] = {
      {xp, "Service Pack 3", 3},      {xp, "Service Pack 3   ", 3},
      {xp, "Service Pack 3a", 0},     {xp, "", 0},
      {win2000, "Service Pack 4", 4}, {nt4, "Service Pack 3", 0},
      {nt4, "Service Pack 6a", 0},
  };
  for (const auto& c : cases)
    EXPECT_EQ(GETSERVICEPACKNT(c.record, QString::fromLatin1(c.text)), c.number)
        << c.record.major << '.' << c.record.minor << " \"" << c.text << '"';
}

// Comparisons of the versions as unsigned numbers: a major version that
// would be negative as a signed one is the highest.
TEST(WinVersion, VersionsCompareUnsigned) {
  // Read as signed, major 0xFFFFFFFF would be -1 and every "or later" test would be false.
  const WinVersionInfo huge{0xFFFFFFFFu, 0, 1, 2, ""};
  EXPECT_TRUE(ISWIN10ORLATER(huge));
  EXPECT_TRUE(ISWIN8ORLATER(huge));
  EXPECT_TRUE(ISWINXPORLATER(huge));
}

// The single-value getters must agree with the record GETWINVERSIONINFO returns before the
// platform facts are checked.
TEST(WinVersion, ThisSystem) {
  const WinVersionInfo v = GETWINVERSIONINFO();
  EXPECT_EQ(GETMAJORVERSION(), v.major);
  EXPECT_EQ(GETMINORVERSION(), v.minor);
  EXPECT_EQ(GETPLATFORMID(), v.platformId);
  const bool results[] = {
      ISWINNT(),       ISWIN9X(),        ISWIN95(),        ISWIN98(),        ISWINME(),
      ISWINNT351(),    ISWINNT4(),       ISWIN2K(),        ISWINXP(),        ISWIN2003(),
      ISWINVISTA(),    ISWIN2KORLATER(), ISVISTAORLATER(), ISWIN10ORLATER(), ISWINXPORLATER(),
      ISWIN8ORLATER(), ISWIN8(),         ISWIN81(),        ISWIN7(),         ISWIN10(),
      ISSERVER(),      ISWINXPHOME(),    ISWINXPPRO(),     ISWINXPSP2(),     ISWINXPSP3(),
  };
#if defined(Q_OS_WIN)
  EXPECT_EQ(v.platformId, 2);
  EXPECT_TRUE(ISWINNT());
  EXPECT_TRUE(ISVISTAORLATER());  // the manifest makes the query tell the truth
  EXPECT_FALSE(ISWIN9X());
#else
  // Off Windows the record is the Unix one, platform 4 with version 0.0, so every predicate is
  // false and the record's text equals GETSERVICEPACKSTRING.
  EXPECT_EQ(v.platformId, 4);
  EXPECT_EQ(v.major, 0u);
  EXPECT_EQ(v.minor, 0u);
  int n = 0;
  // n walks kTests in step with results to name the failing predicate, which holds only while both
  // list the predicates in the same order.
  for (bool r : results) EXPECT_FALSE(r) << kTests[n++].name;
  EXPECT_FALSE(ISMEDIACENTER());
  EXPECT_TRUE(windowsEdition().isEmpty());
  EXPECT_EQ(v.servicePack, GETSERVICEPACKSTRING());
#endif
  EXPECT_EQ(std::size(results), std::size(kTests));
}

}  // namespace
