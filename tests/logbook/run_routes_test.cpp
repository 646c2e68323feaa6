/*
 * Checks the route rules. settleRoute takes the callsign, the callsign as the 25-character output
 * field stores it, the logbook route and the manager-table entry, where nullopt means not found.
 * It returns the settled route, the kind of change and whether a manager was found. needsWriteBack
 * and writeBackValue decide whether the logbook gets a new route and what it is, and
 * countWriteBack tallies those writes.
 */
#include <gtest/gtest.h>

#include "logbook/routes.h"

using namespace kovrin;

namespace {
// kind is the RouteChange number: 0 is Unchanged and 1 is OwnCallRemoved, with 2 for filled and 3
// for appended, as the case names show.
struct RouteCase {
  const char* name;
  std::string call;
  std::string route;
  std::optional<std::string> manager;  // nullopt: not in the manager table
  std::string settled;
  int kind;  // RouteChange, as its number
  bool writeBack;
  std::string written;  // value written back
};
}  // namespace

// Worked cases: a route equal to the own call, compared trimmed and case-free, is cleared, but is
// written back only when a manager was found. A found manager fills an empty route in upper case,
// or is appended after a comma in its own case, while the written value is all upper case. A route
// that already names the manager, or a manager that is or begins with the station, changes
// nothing.
TEST(RouteRules, SettleTable) {
  const RouteCase cases[] = {
      {"own call cleared, manager is the station", "DL1ABC", "dl1abc ", "DL1ABC", "", 1, true, ""},
      {"own call cleared, manager begins with it", "DL1ABC", "dl1abc ", "DL1ABC/P", "", 1, true,
       ""},
      {"own call cleared, not found: logbook kept", "DL1ABC", "dl1abc ", std::nullopt, "", 1, false,
       ""},
      {"cleared then filled in upper case", "DL1ABC", "dl1abc ", "dl2xyz", "DL2XYZ", 2, true,
       "DL2XYZ"},
      {"empty route filled", "DL1ABC", "", "DL2XYZ   ", "DL2XYZ", 2, true, "DL2XYZ"},
      {"blank route filled", "DL1ABC", "   ", "DL2XYZ", "DL2XYZ", 2, true, "DL2XYZ"},
      {"appended in the manager's case", "DL1ABC", "Bureau", "dl2xyz", "Bureau,dl2xyz", 3, true,
       "BUREAU,DL2XYZ"},
      {"appended after trailing blanks", "DL1ABC", "BUREAU  ", "DL2XYZ ", "BUREAU,DL2XYZ", 3, true,
       "BUREAU,DL2XYZ"},
      {"manager already named", "DL1ABC", "QSL VIA DL2XYZ", "DL2XYZ", "QSL VIA DL2XYZ", 0, false,
       ""},
      {"manager named in lower case", "DL1ABC", "via dl2xyz", "DL2XYZ", "via dl2xyz", 0, false, ""},
      {"not found, route kept", "DL1ABC", "Bureau", std::nullopt, "Bureau", 0, false, ""},
      {"blank manager, empty route", "DL1ABC", "", "     ", "", 2, true, ""},
      {"blank manager never extends a route", "DL1ABC", "BUREAU", "", "BUREAU", 0, false, ""},
      {"blank manager after own call cleared", "DL1ABC", "dl1abc", "   ", "", 2, true, ""},
      {"manager is the station itself", "DL1ABC", "", "DL1ABC", "", 0, false, ""},
      {"callsign compared trimmed and upper", "dl1abc  ", "", "DL1ABC/QRP", "", 0, false, ""},
      {"empty callsign: every manager is its own", "", "BUREAU", "DL2XYZ", "BUREAU", 0, false, ""},
      {"long route written whole", "DL1ABC", "BUREAU or DIRECT", "DL2XYZ/P",
       "BUREAU or DIRECT,DL2XYZ/P", 3, true, "BUREAU OR DIRECT,DL2XYZ/P"},
  };
  for (const RouteCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<std::string_view> m;
    if (c.manager) m = std::string_view(*c.manager);
    // Same cut as the output field's callsign: its first 25 characters.
    const std::string stored = c.call.substr(0, 25);
    const SettledRoute s = settleRoute(c.call, stored, c.route, m);
    EXPECT_EQ(s.route, c.settled);
    EXPECT_EQ(s.kind, RouteChange(c.kind));
    EXPECT_EQ(s.found, c.manager.has_value());
    EXPECT_EQ(needsWriteBack(s), c.writeBack);
    if (c.writeBack) {
      EXPECT_EQ(writeBackValue(s.route), c.written);
    }
  }
}

TEST(RouteRules, OwnCallUsesTheStoredCallsign) {
  // The comparison is with the callsign as the output field holds it: its
  // first 25 characters.
  const std::string call(30, 'K');
  // 25 lowercase k's match the stored 25 K's, but the same 30-character call as a route does not,
  // so the stored field decides.
  const SettledRoute s = settleRoute(call, call.substr(0, 25), std::string(25, 'k'), std::nullopt);
  EXPECT_EQ(s.kind, RouteChange::OwnCallRemoved);
  EXPECT_EQ(settleRoute(call, call.substr(0, 25), call, std::nullopt).kind, RouteChange::Unchanged);
}

// Three calls report success and count as changed rows. The one failing call counts in failed, and
// its text becomes lastError.
TEST(RouteRules, Counters) {
  WriteBackCounters c;
  countWriteBack(c, RouteChange::OwnCallRemoved, true, 2, "");
  countWriteBack(c, RouteChange::ManagerFilled, false, 0, "5");
  countWriteBack(c, RouteChange::ManagerAppended, true, 0, "");
  countWriteBack(c, RouteChange::ManagerFilled, true, 1, "");
  EXPECT_EQ(c.changedRows, 3);
  EXPECT_EQ(c.routesCleared, 1);
  EXPECT_EQ(c.routesFilled, 2);
  EXPECT_EQ(c.failed, 1);
  EXPECT_EQ(c.lastError, "5");
}
