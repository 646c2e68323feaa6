#pragma once

// The table browser: a dBase table in a grid, with its record actions.

#include <QAbstractTableModel>
#include <QDialog>
#include <QList>
#include <QStringList>
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/export/export.h"
#include "browser/export/exportsource.h"
#include "dbf/dbf.h"

class QAction;
class QLabel;
class QMenu;
class QStatusBar;

namespace kovrin {

// --- field bytes and the texts the user sees and types ---

// A field's stored bytes as shown in the grid: code page 437 decoded;
// numbers without their padding, dates as YYYY-MM-DD, logicals as .T./.F.
QString displayText(const dbf::Field& f, std::string_view raw);
// The text an editor starts with for the stored bytes.
QString editText(const dbf::Field& f, std::string_view raw);
// The bytes to store for a typed text, as the field takes them: text cut to
// the width, a number formatted with the field's decimals. False, with why
// in *why, for text the field cannot hold (a number too wide, no date, ...).
bool fieldBytes(const dbf::Field& f, const QString& text, std::string& bytes, QString* why);
// Code page 437 both ways; a character the code page lacks becomes '?'.
QString fromCp437(std::string_view bytes);
std::string toCp437(const QString& text);

// --- the browse ---

// The rows of the browsed table for the grid. Only the rows the grid asks
// for are read, a page at a time; the order of the rows is the table's
// controlling order. The marks (aCargo) and the header images live here.
class BrowseModel : public QAbstractTableModel {
  Q_OBJECT
 public:
  BrowseModel(dbf::Table& table, QObject* parent = nullptr);

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

  // Takes the rows anew from the table (after a sort, an insert, a pack...).
  void reload();
  std::uint32_t recNoAt(int row) const;  // 0 for a row that is not there
  int rowOf(std::uint32_t recNo) const;  // -1 when the record shows no row
  // Writes one field of a record and flushes it to the file. The empty text
  // on success, else why the text was refused (nothing is written then).
  QString writeField(std::uint32_t recNo, int pos, const QString& text);
  const dbf::Field& field(int pos) const;  // 1-based

  QList<std::uint32_t> aCargo;  // the numbers of the marked records
  void setHeaderImages(const QStringList& names);
  const QStringList& headerImages() const { return m_images; }
  // Pages read from the table since the model was made (benchmarks, tests).
  int pagesRead() const { return m_pagesRead; }

 private:
  struct Row {
    std::uint32_t recNo = 0;
    bool deleted = false;
    std::vector<std::string> raw;
  };
  const Row* rowAt(int row) const;

  dbf::Table& m_table;
  // Without an order or hidden records row r shows record r + 1.
  bool m_identity = true;
  std::vector<std::uint32_t> m_order;
  std::uint32_t m_rows = 0;
  QStringList m_images;
  mutable int m_pageFirst = -1;
  mutable std::vector<Row> m_page;
  mutable int m_pagesRead = 0;
};

// The browse of the table browser: the grid with its model.
class TMyBrowse : public QTableView, public ExportSource {
  Q_OBJECT
 public:
  TMyBrowse(dbf::Table& sdb, QWidget* parent = nullptr);

  // What the spreadsheet export reads.
  bool locked() const override { return m_locked; }
  QStringList headers() const override;
  QStringList fields() const override;
  QList<int> columnOrder() const override;  // per display position the 1-based column
  int recCount() override;                  // as noted at the last goTop()
  void goTop() override;                    // first row selected, its record current
  void dbSkip() override;                   // the work area to the next record in the order
  bool eof() const override;
  dbf::Table& workArea() override { return m_sdb; }
  // Reloads the rows and selects the current record's row (else the row of
  // the record last selected); the table's current record stays.
  void refresh() override;
  void setFocusToGrid() override;

  // The two exports of the browsed table (the sheet layout is the export
  // layer's); each returns the browse.
  TMyBrowse& Exp2MSExcel(const QVariant& cTitle = {}, const QVariant& nColFrom = {},
                         const QVariant& nColTo = {}, const QVariant& nStyle = {},
                         const QVariant& cMsg = {}) {
    kovrin::Exp2MSExcel(*this, cTitle, nColFrom, nColTo, nStyle, cMsg);
    return *this;
  }
  TMyBrowse& Exp2OpenOffice(const QVariant& cTitle = {}, const QVariant& nColFrom = {},
                            const QVariant& nColTo = {}, const QVariant& nStyle = {},
                            const QVariant& cMsg = {}) {
    kovrin::Exp2OpenOffice(*this, cTitle, nColFrom, nColTo, nStyle, cMsg);
    return *this;
  }

  BrowseModel* browseModel() const { return m_model; }
  bool editing() const { return state() == QAbstractItemView::EditingState; }
  QList<std::uint32_t>& aCargo() { return m_model->aCargo; }
  void loadHeaderImages(const QStringList& names);
  void columnsBetterAutoFit();
  // A new record through the record-edit form; appended on OK only.
  void appendItem();
  // The current record in the record-edit form.
  void editItem();
  // Runs when the selected row changes, after the table followed it.
  std::function<void()> onChange;
  // Right click on a row or a header.
  std::function<void()> onRightClick;
  // The window's hot keys, should one reach the grid; true when handled.
  std::function<bool(int key)> onKey;
  // A header click, with the 1-based column.
  std::function<void(int)> onHeaderClick;

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void changeEvent(QEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void selectRow(int row, bool follow);
  // The record-edit form over the field texts; false on Cancel.
  bool recordForm(std::vector<std::string>& raw, const QString& title);

  dbf::Table& m_sdb;
  BrowseModel* m_model;
  bool m_locked = false;
  int m_recCount = 0;
  std::uint32_t m_nRecLastValue = 0;
  bool m_quiet = false;  // selection moved by the program, not by the user
};

// --- the window and its handlers ---

// 1 opens the logbook file with its associated program; 2 and 3 browse the
// manager table and the output table. Returns when the window has closed.
bool EDITDB(int which);

// The parts of EDITDB, apart so that tests can drive the open window:
// openBrowser() builds and fills the window (nullptr when the table cannot
// be opened, after the error box); closeBrowser() releases it, closes the
// table and deletes the index file.
QDialog* openBrowser(int which);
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

// The temporary sort index: kovrin.ntx in APPDIR.
QString tempIndexFile();

}  // namespace kovrin
