#include "logbook/backend.h"

#include "common/appstate.h"

namespace kovrin {

void SETSQLDB(int) {}
bool CONNECTMYSQL() { return false; }
void closeMySqlConnection() { app().OSERVER.reset(); }
void SETMSSERVER() {}
void SETMSPORT() {}
void SETMSDB() {}
void SETMSUSER() {}
void SETMSPASS() {}

}  // namespace kovrin
