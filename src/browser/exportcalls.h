#pragma once

#include <QString>

namespace kovrin {

class TMyBrowse;

// The spreadsheet exports of the browsed table (cFile: its path).
void EXTOEXCEL(TMyBrowse& browse, const QString& cFile);
void EXTOOPENOFFICE(TMyBrowse& browse, const QString& cFile);

}  // namespace kovrin
