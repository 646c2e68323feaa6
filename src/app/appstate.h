#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "common/fspath.h"
#include "common/version.h"

namespace kovrin {

class MySqlConnection;  // defined by the logbook layer

// The state the status bar shows, with the enabling that goes with it.
enum class StatusState { Select = 0, Error = 1, Ready = 2, Checking = 3 };

// The one global state of the program. Members keep the names the handlers
// use; every handler reads and writes them on the GUI thread only.
struct AppState {
  QString APPDIR;    // working folder at start, without trailing separator (root: "/" or "C:\")
  int SCRWIDTH = 0;  // client area of a full-screen window
  int SCRHEIGHT = 0;
  double SCRCORR = 1.0;  // 841 / SCRHEIGHT
  quintptr HMWND = 0;    // non-zero when another instance's main window was found
  QString APPFONTNAME;
  double APPFONTSIZE = 10;
  bool SQLOK = false;
  bool MGROK = false;
  bool OUTOK = false;
  StatusState STATFLAG = StatusState::Select;
  int SQLVERS = 2;
  QString SFROMDATE;  // "YYYYMMDD"; empty or blank = open bound
  QString STODATE;
  QString SQLFILE;
  QString MGRFILE;
  QString DBFOFILE;
  QString CSVOFILE;  // DBFOFILE with ".csv" for its last four characters
  int SRTCOL = 1;
  QStringList AHICON;
  bool SRTDESC = false;
  bool USEMYSQL = false;
  QString MSQLSERVER = QStringLiteral("127.0.0.1");
  QString MSQLPORT = QStringLiteral("3306");
  QString MSQLDB = QStringLiteral("log4om2");
  QString MSQLTABLE = QStringLiteral("log");
  QString MSQLUSER = QStringLiteral("root");
  QString MSQLPASS;  // StoredPassword form
  QString MSQLOPCALL;
  std::shared_ptr<MySqlConnection> OSERVER;
  bool INCLOTW = true;
  bool INCEQSL = true;
  QString APPLANG = QStringLiteral("EN");
};

// The single instance. resetAppState() gives every member its start value
// again (tests use it; MAIN calls it once).
AppState& app();
void resetAppState();

// All three inputs passed their checks: the logbook (the SQLite file, or an
// open MySQL connection), the manager table and the output table.
bool InputsReady();

// Today's date as eight digits, year first.
QString todayYmd();

}  // namespace kovrin
