#include "logbook/inputcheck.h"

#include <QFile>
#include <QFileInfo>

#include "common/fspath.h"
#include "dbf/dbf.h"
#include "logbook/samefile.h"
#include "logbook/sqlitesource.h"

namespace kovrin {

namespace {

InputCheck failed(const char* key, const QString& detail = {}) {
  InputCheck c;
  c.failureKey = key;
  c.detail = detail;
  return c;
}

// A table of its own rather than the current work area: a check must not
// close a table that some other part has open there.
// True when the table opened; managerFields tells whether it has the two
// fields of a manager table (names compared in upper case).
// *cut tells whether the file ends before the records its header counts.
bool lookAtTable(const QString& path, InputCheck& c, bool* managerFields = nullptr,
                 bool* cut = nullptr) {
  dbf::Table t;
  if (!t.open(fsPath(path), dbf::Share::Shared)) {
    c.detail = QString::fromStdString(t.error());
    return false;
  }
  for (const dbf::Field& f : t.fields()) c.fields.push_back(f.name);
  c.records = t.recCount();
  if (managerFields) *managerFields = t.fieldPos("RUFZEICHEN") && t.fieldPos("MANAGER");
  if (cut) *cut = t.headerRecCount() > t.recCount();
  t.close();
  return true;
}

}  // namespace

InputCheck checkLogbookInput(const QString& path, const QStringList& otherPaths) {
  if (path.isEmpty()) return {};
  if (sameFileAsAny(path, otherPaths)) return failed("erridentchk");
  return SqliteSource(path, 2).check();
}

InputCheck checkManagerInput(const QString& path, const QStringList& otherPaths) {
  if (path.isEmpty()) return {};
  if (sameFileAsAny(path, otherPaths)) return failed("erridentchk");
  InputCheck c;
  bool managerFields = false;
  bool cut = false;
  if (!QFileInfo::exists(path) || !lookAtTable(path, c, &managerFields, &cut) || !managerFields ||
      c.records <= 0 || cut) {
    // Half a table would give half the routes: a cut file is refused.
    if (cut) c.detailKey = "errmgrcut";
    c.ok = false;
    c.failureKey = "errmgrchk";
    return c;
  }
  c.detail.clear();
  c.ok = true;
  return c;
}

InputCheck checkOutputInput(const QString& path, const QStringList& otherPaths) {
  if (path.isEmpty()) return {};
  // The run rewrites the CSV file beside the table as well.
  if (sameFileAsAny(path, otherPaths) || sameFileAsAny(csvPathFor(path), otherPaths))
    return failed("erridentchk");
  const QFileInfo info(path);
  if (info.exists() && !info.isDir()) {
    // An existing table is only looked at; the run replaces it later.
    InputCheck c;
    c.ok = true;
    lookAtTable(path, c);
    if (c.records > 0) c.warningKey = "erroutrec";
    return c;
  }
  // Nothing there: prove the folder is writable with a probe file. NewOnly
  // never opens something that appeared meanwhile, so nothing is truncated.
  QFile probe(path);
  if (!probe.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return failed("erroutchk", probe.errorString());
  probe.close();
  probe.remove();
  InputCheck c;
  c.ok = true;
  return c;
}

}  // namespace kovrin
