#include "logbook/tablecheck.h"

#include <algorithm>
#include <filesystem>
#include <string>

#include "dbf/dbf.h"

namespace kovrin {

namespace {

std::filesystem::path fsPath(const QString& path) {
  return std::filesystem::path(path.toStdU16String());
}

std::string upperName(std::string s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  return s;
}

bool hasField(const dbf::Table& t, const char* name) {
  const auto& fields = t.fields();
  return std::any_of(fields.begin(), fields.end(),
                     [name](const dbf::Field& f) { return upperName(f.name) == name; });
}

}  // namespace

// A table of its own rather than the current work area: a check must not
// close a table that some other part has open there.
bool managerTableUsable(const QString& path) {
  dbf::Table t;
  if (!t.open(fsPath(path), dbf::Share::Shared)) return false;
  const bool ok = hasField(t, "RUFZEICHEN") && hasField(t, "MANAGER") && t.recCount() > 0;
  t.close();
  return ok;
}

long long tableRecordCount(const QString& path) {
  dbf::Table t;
  if (!t.open(fsPath(path), dbf::Share::Shared)) return -1;
  const long long n = t.recCount();
  t.close();
  return n;
}

}  // namespace kovrin
