#pragma once

// The table browser: a dBase table in a grid, with its record actions.
//
//   context.h    what the browser reads from the program, and its sort state
//   fieldtext.h  a field's bytes and the texts shown and typed for them
//   model.h      BrowseModel: the rows of the table for the grid
//   view.h       TMyBrowse: the grid; viewparts.h its header and cell
//                editor, recordform.h the record-edit form
//   window.h     BrowserWindow (bForm), which owns the session of one table;
//                window.cpp opens it and holds its handlers, actions.cpp
//                the record actions
//
// The entry points below reach the one open browser window.

#include <QDialog>
#include <cstdint>

#include "browser/context.h"
#include "browser/fieldtext.h"
#include "browser/model.h"
#include "browser/view.h"
#include "browser/window.h"

namespace kovrin {

// 1 opens the logbook file with its associated program; 2 and 3 browse the
// manager table and the output table. Returns when the window has closed.
bool EDITDB(int which, const BrowserContext& ctx);

// The parts of EDITDB, apart so that tests can drive the open window:
// openBrowser() builds and fills the window (nullptr when the table cannot
// be opened, after the error box); closeBrowser() releases it, closes the
// table and deletes the index file.
QDialog* openBrowser(int which, const BrowserContext& ctx);
void closeBrowser();
// The open browse, or nullptr.
TMyBrowse* currentBrowse();

void BFORMRESIZE();
void ROWCHANGED();
void COLHCLICK(int column);
void SHOWCONMENU();

void TOGGLEMARKREC();
void RECINS();
std::uint32_t DBINSERT(std::uint32_t record, bool before = false);
void RECDEL();
void RECMARKDEL();

}  // namespace kovrin
