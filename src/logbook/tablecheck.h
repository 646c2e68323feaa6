#pragma once

#include <QString>

namespace kovrin {

// Looks at dBase tables for the input checks: each opens the table shared in
// the current work area and closes it again, leaving the file as it was.

// True when the table opens, has the fields RUFZEICHEN and MANAGER (names
// compared in upper case) and holds at least one record, deleted ones counted.
bool managerTableUsable(const QString& path);

// The number of records, deleted ones counted; -1 when it cannot be opened.
long long tableRecordCount(const QString& path);

}  // namespace kovrin
