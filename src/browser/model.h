#pragma once

// The model of the table browser: the rows of a dBase table for the grid.

#include <QAbstractTableModel>
#include <QList>
#include <QStringList>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbf/dbf.h"

namespace kovrin {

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
  // The write path. Each call reaches the file at once (the table keeps no
  // other copy) and gives the empty text on success, else why, in the
  // current language where the browser words it: then nothing is written,
  // and the rows show what the file holds. A field whose content would not
  // change is not written at all; a memo's text goes to the memo file.
  //
  // One field of a record from a typed text.
  QString writeField(std::uint32_t recNo, int pos, const QString& text);
  // The fields of a record whose content in `after` differs from `before`.
  QString writeRecord(std::uint32_t recNo, const std::vector<std::string>& before,
                      const std::vector<std::string>& after);
  // A new record at the end with these contents; it becomes the current
  // record. On failure the record that was current stays so.
  QString appendRecord(const std::vector<std::string>& contents);
  // Each field's content as the editors take it: its bytes, for a memo
  // field its text.
  std::vector<std::string> contents(std::uint32_t recNo) const;
  std::vector<std::string> blankContents() const;
  const dbf::Field& field(int pos) const;  // 1-based

  // Asked before every write: the refusal's text, empty to go on.
  std::function<QString()> writeCheck;

  QList<std::uint32_t> aCargo;  // the numbers of the marked records
  void setHeaderImages(const QStringList& names);
  const QStringList& headerImages() const { return m_images; }
  // Pages read from the table since the model was made (benchmarks, tests).
  int pagesRead() const { return m_pagesRead; }

 private:
  struct Row {
    std::uint32_t recNo = 0;
    bool deleted = false;
    std::vector<std::string> content;  // per field, as contents() gives it
  };
  const Row* rowAt(int row) const;
  // The current record's content of one field.
  std::string contentOf(int pos) const;
  // Writes the changed contents into the current record and flushes;
  // reverts the table on failure.
  QString store(const std::vector<std::pair<int, std::string>>& changes);
  // store() into record recNo; the current record stays.
  QString storeAt(std::uint32_t recNo, const std::vector<std::pair<int, std::string>>& changes);
  void rowWritten(std::uint32_t recNo);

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

}  // namespace kovrin
