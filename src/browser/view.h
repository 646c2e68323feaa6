#pragma once

// The view of the table browser: the grid TMyBrowse over a BrowseModel.

#include <QList>
#include <QStringList>
#include <QTableView>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "browser/export/export.h"
#include "browser/export/exportsource.h"
#include "browser/model.h"
#include "browser/viewparts.h"
#include "dbf/dbf.h"

namespace kovrin {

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
  // Reloads the rows and selects the row of the record last selected (before
  // any, the current record's; when it is gone, the last row), and makes
  // that row's record the table's current record.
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
  // Ends an edit in a cell by writing its text; false, with the editor still
  // open, when the text was refused. True when no cell was being edited.
  bool finishEdit();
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
  void mousePressEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  // The wheel moves the current row, a row per notch, as Up and Down do; on
  // the last row it appends nothing.
  void wheelEvent(QWheelEvent* e) override;
  void changeEvent(QEvent* e) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;

 private:
  void selectRow(int row, bool follow);
  // The record-edit form over the field texts; false on Cancel.
  bool recordForm(std::vector<std::string>& raw, const QString& title);

  dbf::Table& m_sdb;
  BrowseModel* m_model;
  FieldDelegate* m_delegate;
  bool m_written = false;  // a cell's text reached the table
  bool m_locked = false;
  int m_recCount = 0;
  std::uint32_t m_nRecLastValue = 0;
  bool m_quiet = false;  // selection moved by the program, not by the user
  int m_wheelRest = 0;   // the part of a notch turned so far
};

}  // namespace kovrin
