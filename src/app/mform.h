#pragma once

#include <QMargins>
#include <QRect>
#include <QWidget>
#include <functional>

#include "logbook/run.h"

class QAction;
class QCheckBox;
class QFontMetrics;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;

namespace kovrin {

struct AppState;

namespace kit {
class DatePicker;
class ElidedLabel;
class ProgressMeter;
}  // namespace kit

// The controls of the main window, filled where they are built. Each carries
// its fixed short name as objectName, for tests and tracing.
struct MainControls {
  QLabel *lsql, *tsql, *lmgr, *tmgr, *lout, *tout, *ldfrom, *ldto, *tbres;
  QPushButton *bsql, *besql, *bmgr, *bemgr, *bout, *beout, *brun, *bhelp, *bexit;
  kit::DatePicker *dpfrom, *dpto;
  QCheckBox *cblotw, *cbeqsl;
  kit::ProgressMeter* pbproc;
  QMenu *conmenu, *poplsqlpar, *popmysqlpar, *poplang;
  QAction *pusqlite, *conlscall, *pumysql, *conmsserver, *conmsport, *conmsdb, *conmsuser,
      *conmspass, *conmscall, *condsql, *condmgr, *condout, *conprun, *conenlang, *condelang,
      *conhelp, *conmail, *conabout, *conclose;
  QStatusBar* StatusBar;
  QLabel* StatusLamp;
  kit::ElidedLabel* StatusText;
  QLabel *StatusDate, *StatusClock;
};

// The main window "mForm", titled "Kovrin". Every control is a child with its
// fixed objectName; handlers reach it through controls():
//   QLabel             lsql tsql lmgr tmgr lout tout ldfrom ldto tbres
//   QPushButton        bsql besql bmgr bemgr bout beout brun bhelp bexit
//   kit::DatePicker    dpfrom dpto
//   QCheckBox          cblotw cbeqsl
//   kit::ProgressMeter pbproc
//   QMenu              conmenu (the context menu), submenus poplsqlpar popmysqlpar poplang
//   QAction            pusqlite conlscall pumysql conmsserver conmsport conmsdb conmsuser
//                      conmspass conmscall condsql condmgr condout conprun conenlang condelang
//                      conhelp conmail conabout conclose
//   QStatusBar         StatusBar, with the QLabel children StatusLamp and StatusText (part 1),
//                      StatusDate (part 2) and StatusClock (part 3)
// The window is the sink of the update run: meter, result display, boxes.
class MainForm : public QWidget, public RunSink {
  Q_OBJECT
 public:
  explicit MainForm(QWidget* parent = nullptr);
  QMenu* contextMenu() const { return m_c.conmenu; }
  const MainControls& controls() const { return m_c; }

  // Status bar part 1: a text and one of the lamps "LED_ATT", "LED_ERR",
  // "LED_ON"; painted at once.
  void setStatusItem(const QString& text, const QString& lampName);
  QString statusLamp() const { return m_lamp; }

  // A hand-over request of a second instance ("show", "activate", "top",
  // "foreground", "focus"); a minimized window stays minimized.
  void handOver(const QString& request);

  // The run's reports.
  void progressStart() override;
  void progress(double n, double t) override;
  void progressEnd() override;
  void setResults(const QString& text) override;
  void appendResults(const QString& text) override;
  void warning(const QString& text) override;
  void error(const QString& text, const QString& title) override;
  void waiting() override;
  void finished() override;

 signals:
  // After a hand-over request was carried out.
  void handOverRequested(const QString& request);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  // The parts of the window, built by the constructor in this order.
  void buildMenu(const AppState& a);
  void buildStatusBar();
  void buildControls();
  void dockStatusBar();
  void tickClock();

  MainControls m_c{};
  QString m_lamp;
  bool m_waiting = false;  // a run waits for the logbook: no close now
};

// The main window once defined, else nullptr.
MainForm* mForm();

// Defines the main window with its menu, status bar, controls and keys in the
// start language (steps 1 to 4 of the activation); does not show it.
MainForm* DEFINEMFORM();

// Shows the window and runs APPINIT (activation without the message loop).
void ACTIVATEMFORM();

// Lets a second instance find the main window and hand over to it.
bool announceMainWindow();

void APPINIT();
// Saves the settings, closes the MySQL connection, releases all windows and
// ends the process with exit code 0.
void APPCLOSE();

// How APPCLOSE ends the process; tests replace it to observe the end.
void setProcessExit(std::function<void(int)> exitFn);

// The labels that size themselves to their text (lsql lmgr lout ldfrom ldto)
// take their size now; otherwise they follow a new text on the next turn of
// the event loop.
void autoSizeLabels();

// A tool tip as shown: lines broken at width pixels, line breaks kept.
QString wrapToolTip(const QString& text, const QFontMetrics& fm, int width = 200);

// A window's outer bounds (frame and caption included), as the layout and the
// settings use them; fractions are cut. The frame counts as the fixed
// kWindowFrame around the client area, not as what the window manager draws:
// that frame arrives some time after the window is shown, and differs
// between window managers, so sizes read from it would change from start to
// start (and the font with them, which follows the height).
void setWindowBounds(QWidget* w, double col, double row, double width, double height);
QRect windowBounds(const QWidget* w);
// A one-pixel border and the caption (kCaptionBarHeight), as thin-bordered
// frames draw them.
inline constexpr QMargins kWindowFrame{1, 1 + 23, 1, 1};

// The first size and position of the main window for the full-screen client
// area and the screen correction.
QRect mainWindowStartBounds(int scrWidth, int scrHeight, double scrCorr);

}  // namespace kovrin
