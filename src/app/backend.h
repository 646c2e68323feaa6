#pragma once

namespace kovrin {

// The logbook backend: 2 chooses the MySQL database, any other number the
// SQLite file.
void SETSQLDB(int backend);
// Opens the connection to the MySQL server anew and checks the logbook
// database; true when it is open and passed. Failures show their box and
// leave no connection and the error state.
bool CONNECTMYSQL();
// Lets go of the MySQL connection, if one is open: this layer owns it.
void closeMySqlConnection();

// The MySQL client library file found and loaded; without it the MySQL
// backend cannot be chosen.
bool mySqlClientAvailable();

// The MySQL connection parameters, each edited in an input box.
void SETMSSERVER();
void SETMSPORT();
void SETMSDB();
void SETMSUSER();
void SETMSPASS();

}  // namespace kovrin
