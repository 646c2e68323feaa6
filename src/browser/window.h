#pragma once

// The window of the table browser, bForm. It owns the session of one
// opened table: the table's work area, the grid, the status bar with its
// counter and the context menu.

#include <QDialog>
#include <QFont>
#include <QString>
#include <cstdint>
#include <vector>

#include "browser/context.h"
#include "browser/tablefile.h"
#include "dbf/dbf.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace kovrin {

class TMyBrowse;

class BrowserWindow : public QDialog {
  Q_OBJECT
 public:
  // The window over the table open in the current work area (alias "sdb"),
  // filled and on its first record, not yet shown; marks are its flagged
  // records as read from it. previousArea is the work area to make current
  // again when the window goes.
  BrowserWindow(dbf::Table& sdb, const QString& path, int previousArea, const BrowserContext& ctx,
                const std::vector<std::uint32_t>& marks, QWidget* parent);
  // Closes the table, makes the previous work area current again and
  // deletes the index file.
  ~BrowserWindow() override;

  // The open browser window, or nullptr.
  static BrowserWindow* current();

  TMyBrowse* browse() const { return m_browse; }

  // The handlers behind BFORMRESIZE, ROWCHANGED, COLHCLICK, SHOWCONMENU.
  void bformResize();
  void rowChanged();
  void colHClick(int column);
  void showConMenu();
  // The record actions behind TOGGLEMARKREC, RECINS, DBINSERT, RECDEL and
  // RECMARKDEL.
  void toggleMarkRec();
  void recIns();
  std::uint32_t dbInsert(std::uint32_t record, bool before);
  void recDel();
  void recMarkDel();
  // Whether the path still leads to the open table and no other program
  // changed the file since it was read or written here; else, after the
  // box, false: nothing may be written.
  bool tableThere();

 protected:
  void resizeEvent(QResizeEvent* e) override;
  void closeEvent(QCloseEvent* e) override;

 private:
  // The steps of the opening, in their order.
  void resetSortState();
  void buildStatusBar(const QFont& font);
  void fitStatusBar(const QFont& font);
  int screenWidth() const;
  int openingWidth() const;
  void buildBrowse(const QFont& font);
  void buildMenu();
  void buildHotKeys();
  void collectMarks(const std::vector<std::uint32_t>& marks);
  void showFirstRecord();

  // Why nothing may be written into the table now (tableThere()); empty
  // when it may.
  QString notWritable();

  bool hotKey(int key);
  QFont appFont() const;
  // No record action while a cell is being edited.
  bool ready() const;

  dbf::Table& m_sdb;
  const QString m_path;
  const TableFile m_file;
  const int m_previousArea;
  const BrowserContext m_ctx;
  BrowseSort m_ownSort;
  BrowseSort& m_sort;
  QStatusBar* m_status = nullptr;
  QLabel* m_counter = nullptr;
  QLabel* m_tip1 = nullptr;
  QLabel* m_tip2 = nullptr;
  QFont m_statusFont;
  int m_wholeStatusWidth = 0;
  TMyBrowse* m_browse = nullptr;
  QMenu* m_menu = nullptr;
  QAction* m_rmdel = nullptr;
};

}  // namespace kovrin
