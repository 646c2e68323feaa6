#pragma once

// Spreadsheet export of the browsed table and its progress window.

#include <QString>
#include <QVariant>
#include <memory>

#include "browser/export/exporter.h"
#include "browser/export/exportsource.h"

namespace kovrin {

// The progress window. nAction 1 open, 2 update, 3 close; nStyle 1 message,
// 2 meter, 3 both. An argument left invalid (QVariant()) or of the wrong
// kind counts as missing. Every call ends by processing pending events.
void WaitProgWindow(const QVariant& nAction = {}, const QVariant& nStyle = {},
                    const QVariant& cMsg = {}, const QVariant& nPos = {},
                    const QVariant& nMax = {});
// The same window under a name of the caller's choice; the window with that
// name is the routine's whole state.
void progressWindow(const QString& windowName, const QVariant& nAction, const QVariant& nStyle,
                    const QVariant& cMsg, const QVariant& nPos, const QVariant& nMax);
inline constexpr const char* kWaitProgWindowName = "_OOHG_WAITPROGWINDOW";
// The system helpers' wait window: the same routine under the window name
// "_OOHG_WAITWINDOW".
void WAITWINDOW(const QVariant& nAction = {}, const QVariant& nStyle = {},
                const QVariant& cMsg = {}, const QVariant& nPos = {}, const QVariant& nMax = {});

// The browse's export methods. The exported columns are the display
// positions nColFrom to nColTo (missing or out of range: all).
void Exp2MSExcel(ExportSource& browse, const QVariant& cTitle = {}, const QVariant& nColFrom = {},
                 const QVariant& nColTo = {}, const QVariant& nStyle = {},
                 const QVariant& cMsg = {});
void Exp2OpenOffice(ExportSource& browse, const QVariant& cTitle = {},
                    const QVariant& nColFrom = {}, const QVariant& nColTo = {},
                    const QVariant& nStyle = {}, const QVariant& cMsg = {});

// The browser's two export commands for the table file cFile.
void EXTOEXCEL(ExportSource& browse, const QString& cFile);
void EXTOOPENOFFICE(ExportSource& browse, const QString& cFile);

// How the Calc plugin is found and how it reaches the office.
void setCalcSettings(const CalcSettings& settings);
const CalcSettings& calcSettings();
// The plugin's file when no other is set: beside the program.
QString defaultCalcPluginFile();

// The backends. Neither fails here: a missing application shows when
// start() fails.
std::unique_ptr<Exporter> makeExcelExporter();
std::unique_ptr<Exporter> makeCalcExporter();

}  // namespace kovrin
