/*
 * Connects the application state to the table browser. The context copies paths, font and screen
 * width out of the state, and the browser's sort state is copied back after it returns.
 */
#include "app/browse.h"

#include "app/appstate.h"
#include "app/mform.h"
#include "browser/browser.h"

namespace kovrin {

BrowserContext browserContext(BrowseSort* sort) {
  const AppState& a = app();
  BrowserContext c;
  c.SQLFILE = a.SQLFILE;
  c.MGRFILE = a.MGRFILE;
  c.DBFOFILE = a.DBFOFILE;
  c.APPDIR = a.APPDIR;
  c.APPFONTNAME = a.APPFONTNAME;
  c.APPFONTSIZE = a.APPFONTSIZE;
  c.SCRWIDTH = a.SCRWIDTH;
  c.sort = sort;
  c.parent = mForm();
  return c;
}

bool EDITDB(int which) {
  AppState& a = app();
  // The sort starts from the saved state and lives on this frame; the context carries only its
  // address.
  BrowseSort sort{a.SRTCOL, a.SRTDESC, a.AHICON};
  const bool done = EDITDB(which, browserContext(&sort));
  // Copied back whether or not the browse reports success.
  a.SRTCOL = sort.SRTCOL;
  a.SRTDESC = sort.SRTDESC;
  a.AHICON = sort.AHICON;
  return done;
}

}  // namespace kovrin
