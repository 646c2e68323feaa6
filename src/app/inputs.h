#pragma once

#include <QColor>
#include <QString>

class QLabel;

namespace kovrin {

// Choosing and checking the three inputs, the date range and the operator.
void SETSQLFILE(bool ask);
bool CHECKSQLFILE(const QString& path);
void SETMGRFILE(bool ask);
bool CHECKMGRFILE(const QString& path);
void SETOUTFILE(bool ask);
bool CHECKOUTFILE(const QString& path);
// moveFocus false keeps the focus where it is (a date still being typed).
bool CHECKDATERANGE(bool moveFocus = true);
// A date picker's editing is done: the focus goes to Run when the range holds
// and everything is ready.
void dateEditingFinished();
void SETOPCALL(const QString& backendName);

// The text colours of the path displays tsql, tmgr and tout.
extern const QColor kDisplayValid;       // black: the check passed
extern const QColor kDisplayInvalid;     // red: the check failed
extern const QColor kDisplayHasRecords;  // orange: output table exists and holds records
void setDisplayColour(QLabel* display, const QColor& colour);
QColor displayColour(const QLabel* display);

// A path's folder with its final separator; empty when the path holds none.
QString folderOfPath(const QString& path);

// Both operator items read "OP-Call : " + MSQLOPCALL.
void setOpCallCaptions();

}  // namespace kovrin
