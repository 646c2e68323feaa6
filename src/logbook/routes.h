#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace kovrin {

// The kind of change the run made to one QSO's route.
enum class RouteChange {
  Unchanged,
  OwnCallRemoved,
  ManagerFilled,
  ManagerAppended,
};

struct SettledRoute {
  std::string route;  // in the case it has after the rules
  RouteChange kind = RouteChange::Unchanged;
  bool found = false;  // the callsign was found in the manager table
};

// Settles one QSO's route. callsign is the value as read, storedCallsign its
// first 25 bytes as the output record holds them; manager is the MANAGER
// field of the entry the lookup found, or nothing when none was found.
SettledRoute settleRoute(std::string_view callsign, std::string_view storedCallsign,
                         std::string_view route, std::optional<std::string_view> manager);

// Whether the settled route goes back to the logbook.
inline bool needsWriteBack(const SettledRoute& s) {
  return s.found && s.kind != RouteChange::Unchanged;
}

// The value written back: trimmed and in upper case, at full length.
std::string writeBackValue(std::string_view settledRoute);

// The same in the logbook's text (UTF-8). A route extended with its manager
// is made from the route as the logbook holds it (heldRoute, when the code
// page would change it) plus the manager, so that the code page never costs
// the logbook a character.
std::string writeBackText(const SettledRoute& s, const std::string* heldRoute,
                          std::string_view manager);

// The counters of one run's write-backs.
struct WriteBackCounters {
  long long changedRows = 0;
  long long routesCleared = 0;
  long long routesFilled = 0;  // filled in or extended
  long long failed = 0;
  std::string lastError;  // empty until a write-back fails
};

// Counts one write-back of a settled route of kind `kind`.
void countWriteBack(WriteBackCounters& c, RouteChange kind, bool ok, long long rowsChanged,
                    const std::string& error);

}  // namespace kovrin
