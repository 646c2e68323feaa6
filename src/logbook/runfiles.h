#pragma once

#include <QString>
#include <QStringList>
#include <string_view>

#include "common/fspath.h"
#include "dbf/dbf.h"

namespace kovrin {

// A new file of our own next to the output table, when a temporary file's
// usual name would be one of the run's inputs or lies elsewhere; empty when
// none can be made.
QString freshFileBeside(const QString& outFile, const QString& pattern);

// An order into the index file, or in memory when that file cannot be written.
template <class Key>
bool buildIndex(dbf::Table& t, const QString& indexFile, std::string_view tag, const Key& key) {
  return t.createIndex(fsPath(indexFile), tag, key) || t.createIndex({}, tag, key);
}

// Cleans the routes of the open output table, sorts it by route and callsign
// into a copy and puts the copy in its place. The copy is complete and closed
// before it replaces the table by a rename; when anything fails the table
// stays as it is (cleaned, unsorted) and false comes back. Closes the table
// and deletes the index file in every case. The copy is "tmp.dbf" in the
// working folder unless that is one of the inputs or on another file system.
bool cleanAndSort(dbf::Table& qsl, const QString& outFile, const QString& appDir,
                  const QString& indexFile, const QStringList& inputs);

}  // namespace kovrin
