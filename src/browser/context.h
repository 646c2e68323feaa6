#pragma once

// What the table browser reads from the program that opens it, and the
// sort state it keeps for it.

#include <QString>
#include <QStringList>

class QWidget;

namespace kovrin {

// Reset at every opening, changed by the header clicks.
struct BrowseSort {
  int SRTCOL = 1;        // the column whose header carries the sort image
  bool SRTDESC = false;  // direction of the last sort, true = descending
  QStringList AHICON;    // per column its header image: "HEAD_BL", "SORT_AZ", "SORT_ZA"
};

struct BrowserContext {
  QString SQLFILE;      // which 1: the logbook file, handed to its program
  QString MGRFILE;      // which 2: the manager table
  QString DBFOFILE;     // any other: the output table
  QString APPDIR;       // where the temporary sort index goes
  QString APPFONTNAME;  // the font of grid and status bar; empty: the application's
  double APPFONTSIZE = 10;
  int SCRWIDTH = 0;  // the screen's width for windows; 0: the primary screen's
  // The caller's sort state, written while the window is open; without one
  // the window keeps its own.
  BrowseSort* sort = nullptr;
  // The window the browser is modal towards (the main window); none: the
  // active window.
  QWidget* parent = nullptr;
};

// The temporary sort index: kovrin.ntx in APPDIR.
QString tempIndexFile(const BrowserContext& c);

}  // namespace kovrin
