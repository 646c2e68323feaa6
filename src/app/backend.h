#pragma once

namespace kovrin {

// The logbook backend: 2 chooses the MySQL database, any other number the
// SQLite file.
void SETSQLDB(int backend);
bool CONNECTMYSQL();

// The MySQL connection parameters, each edited in an input box.
void SETMSSERVER();
void SETMSPORT();
void SETMSDB();
void SETMSUSER();
void SETMSPASS();

}  // namespace kovrin
