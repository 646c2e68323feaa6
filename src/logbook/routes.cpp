#include "logbook/routes.h"

#include "common/bytes.h"
#include "common/cp437.h"

namespace kovrin {

SettledRoute settleRoute(std::string_view callsign, std::string_view storedCallsign,
                         std::string_view route, std::optional<std::string_view> manager) {
  SettledRoute s;
  s.route = std::string(route);
  if (upperBytes(trimRight(storedCallsign)) == upperBytes(trimRight(route))) {
    s.route.clear();
    s.kind = RouteChange::OwnCallRemoved;
  }
  if (!manager) return s;
  s.found = true;

  const std::string m = upperBytes(trimRight(*manager));
  const std::string call = upperBytes(trimRight(callsign));
  // The manager is the station itself when it begins with the callsign.
  const bool ownStation = call.empty() || m.compare(0, call.size(), call) == 0;
  if (ownStation) return s;
  if (trimRight(s.route).empty()) {
    s.route = m;
    s.kind = RouteChange::ManagerFilled;
  } else if (!m.empty() && upperBytes(s.route).find(m) == std::string::npos) {
    // A blank manager never extends a route: written back, it would add
    // another comma on every run.
    s.route = std::string(trimRight(s.route)) + "," + std::string(trimRight(*manager));
    s.kind = RouteChange::ManagerAppended;
  }
  return s;
}

std::string writeBackValue(std::string_view settledRoute) {
  return upperBytes(trimRight(settledRoute));
}

std::string writeBackText(const SettledRoute& s, const std::string* heldRoute,
                          std::string_view manager) {
  if (s.kind == RouteChange::ManagerAppended && heldRoute) {
    // Upper-casing touches a to z only, the same bytes in UTF-8.
    return upperBytes(trimRight(*heldRoute)) + "," + cp437::toUtf8(upperBytes(trimRight(manager)));
  }
  return cp437::toUtf8(writeBackValue(s.route));
}

void countWriteBack(WriteBackCounters& c, RouteChange kind, bool ok, long long rowsChanged,
                    const std::string& error) {
  if (!ok) {
    ++c.failed;
    c.lastError = error;
    return;
  }
  c.changedRows += rowsChanged;
  if (kind == RouteChange::OwnCallRemoved)
    ++c.routesCleared;
  else if (kind == RouteChange::ManagerFilled || kind == RouteChange::ManagerAppended)
    ++c.routesFilled;
}

}  // namespace kovrin
