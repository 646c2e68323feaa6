#include "logbook/tablecheck.h"

#include <filesystem>

#include "common/fspath.h"
#include "dbf/dbf.h"

namespace kovrin {

// A table of its own rather than the current work area: a check must not
// close a table that some other part has open there.
bool managerTableUsable(const QString& path) {
  dbf::Table t;
  if (!t.open(fsPath(path), dbf::Share::Shared)) return false;
  const bool ok = t.fieldPos("RUFZEICHEN") && t.fieldPos("MANAGER") && t.recCount() > 0;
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
