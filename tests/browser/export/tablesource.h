#pragma once

// A browse for the export tests: a real dBase table in table order or in a
// sort index, every field a column, counting what the export asked of it.

#include <QString>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "browser/export/exportsource.h"

namespace kovrin::test {

class TableSource : public ExportSource {
 public:
  explicit TableSource(dbf::Table& table);

  bool locked() const override { return m_locked; }
  QStringList headers() const override { return m_headers; }
  QStringList fields() const override { return m_fields; }
  QList<int> columnOrder() const override { return m_order; }
  int recCount() override { return m_recCount; }
  void goTop() override;
  void dbSkip() override;
  bool eof() const override { return m_table.eof(); }
  dbf::Table& workArea() override { return m_table; }
  void refresh() override {
    ++refreshes;
    hideDeletedAtRefresh = m_table.hideDeleted();
  }
  void setFocusToGrid() override { ++focuses; }

  void setLocked(bool on) { m_locked = on; }
  void setColumnOrder(const QList<int>& order) { m_order = order; }

  int refreshes = 0;
  int focuses = 0;
  bool hideDeletedAtRefresh = false;
  // Runs at every record, before the skip (e.g. to look at the progress window).
  std::function<void()> onRecord;

 private:
  dbf::Table& m_table;
  bool m_locked = false;
  QStringList m_headers;
  QStringList m_fields;
  QList<int> m_order;
  int m_recCount = 0;
};

// One record of the test table, as text per field ("" for blank).
using Row = std::vector<std::string>;

// Creates a table with these fields and records; records whose number is
// in `marked` (1-based) get the deletion flag. False on failure.
bool makeTable(const std::filesystem::path& file, const std::vector<dbf::Field>& fields,
               const std::vector<Row>& rows, const std::vector<int>& marked = {});

// Changes the type letter of a field in a table file, for types that the
// table library does not create itself.
bool patchFieldType(const std::filesystem::path& file, int fieldPos, char type);

}  // namespace kovrin::test
