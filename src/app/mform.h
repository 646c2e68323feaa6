#pragma once

#include <QWidget>
#include <functional>

class QMenu;

namespace kovrin {

// The main window "mForm", titled "Kovrin". Every control is a child with its
// fixed objectName, by which any handler reaches it (kit::control):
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
class MainForm : public QWidget {
  Q_OBJECT
 public:
  explicit MainForm(QWidget* parent = nullptr);
  QMenu* contextMenu() const { return m_menu; }

 protected:
  void closeEvent(QCloseEvent* e) override;
  void resizeEvent(QResizeEvent* e) override;
  void contextMenuEvent(QContextMenuEvent* e) override;

 private:
  QMenu* m_menu = nullptr;
};

// The main window once defined, else nullptr.
MainForm* mForm();

// Defines the main window with its menu, status bar, controls and keys in the
// start language (steps 1 to 4 of the activation); does not show it.
MainForm* DEFINEMFORM();

// Shows the window and runs APPINIT (activation without the message loop).
void ACTIVATEMFORM();

void APPINIT();
// Saves the settings, closes the MySQL connection, releases all windows and
// ends the process with exit code 0.
void APPCLOSE();

// How APPCLOSE ends the process; tests replace it to observe the end.
void setProcessExit(std::function<void(int)> exitFn);

}  // namespace kovrin
