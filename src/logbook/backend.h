#pragma once

#include <QString>
#include <functional>

namespace kovrin {

// The logbook backend: 2 chooses the MySQL database, any other number the
// SQLite file.
void SETSQLDB(int backend);
bool CONNECTMYSQL();
void closeMySqlConnection();

// The MySQL connection parameters, each edited in an input box.
void SETMSSERVER();
void SETMSPORT();
void SETMSDB();
void SETMSUSER();
void SETMSPASS();

// The MySQL client library file that the MySQL backend would load: the first
// of its names found in the current folder, then in the system's library
// folders; empty when there is none.
QString findMySqlClientLibrary();
// Tests replace the search; an empty function restores it.
void setMySqlClientLibraryFinder(std::function<QString()> finder);

}  // namespace kovrin
