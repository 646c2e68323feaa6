#pragma once

#include <QString>

namespace kovrin {

// Choosing and checking the three inputs, the date range and the operator.
void SETSQLFILE(bool ask);
bool CHECKSQLFILE(const QString& path);
void SETMGRFILE(bool ask);
bool CHECKMGRFILE(const QString& path);
void SETOUTFILE(bool ask);
bool CHECKOUTFILE(const QString& path);
bool CHECKDATERANGE();
void SETOPCALL(const QString& backendName);

}  // namespace kovrin
