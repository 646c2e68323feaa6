// The numbered work areas (dbf.h): a table each, one of them current.

#include <string_view>
#include <vector>

#include "dbf/dbf.h"
#include "dbf/values.h"

namespace kovrin::dbf {

namespace fs = std::filesystem;
using detail::iequal;

namespace {
// Slot 0 stays unused so that area numbers 1 to kMaxAreas index the vector directly.
std::vector<Table>& areas() {
  static std::vector<Table> a(std::size_t(kMaxAreas) + 1);
  return a;
}
int g_current = 1;
}  // namespace

int select(int n) {
  // When no area is free, freeArea gives 0, which is refused below, and the current area stays.
  if (n == 0) n = freeArea();
  if (n < 1 || n > kMaxAreas) return 0;
  g_current = n;
  return n;
}

// Case-insensitive match over open areas only; the lowest-numbered match wins.
int select(std::string_view alias) {
  for (int n = 1; n <= kMaxAreas; ++n) {
    Table& t = areas()[std::size_t(n)];
    if (t.isOpen() && iequal(t.alias(), alias)) {
      g_current = n;
      return n;
    }
  }
  return 0;
}

int selected() {
  return g_current;
}

int freeArea() {
  for (int n = 1; n <= kMaxAreas; ++n)
    if (!areas()[std::size_t(n)].isOpen()) return n;
  return 0;
}

Table& area() {
  return areas()[std::size_t(g_current)];
}

Table& area(int n) {
  if (n < 1 || n > kMaxAreas) {
    // A shared fallback table that is closed on every call.
    static Table dummy;
    dummy.close();
    return dummy;
  }
  return areas()[std::size_t(n)];
}

Table* byAlias(std::string_view alias) {
  for (int n = 1; n <= kMaxAreas; ++n) {
    Table& t = areas()[std::size_t(n)];
    if (t.isOpen() && iequal(t.alias(), alias)) return &t;
  }
  return nullptr;
}

bool use(const fs::path& file, std::string_view alias, Share share, bool newArea) {
  // The current area stays moved even when the open fails.
  if (newArea) {
    const int n = freeArea();
    if (n == 0) return false;
    g_current = n;
  }
  return area().open(file, share, alias);
}

void closeAll() {
  for (Table& t : areas()) t.close();
}

}  // namespace kovrin::dbf
