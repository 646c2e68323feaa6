#pragma once

#include <QString>
#include <functional>

namespace kovrin {

// The MySQL client library file that the MySQL backend would load: the first
// of its names found in the current folder, then in the system's library
// folders; empty when there is none.
QString findMySqlClientLibrary();
// Tests replace the search; an empty function restores it.
void setMySqlClientLibraryFinder(std::function<QString()> finder);

}  // namespace kovrin
