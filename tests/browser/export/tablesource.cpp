/*
 * Backs the export tests' browse with a real dBase table. TableSource forwards navigation to the
 * table and counts the callbacks the export makes, while makeTable and patchFieldType build and
 * alter the table files the tests open.
 */
#include "tablesource.h"

#include <fstream>

#include "common/cp437qt.h"

namespace kovrin::test {

// The column order starts as 1..n in field order; for example, two fields give {1, 2}, until
// setColumnOrder replaces it.
TableSource::TableSource(dbf::Table& table) : m_table(table) {
  int n = 0;
  // Named as the browse names them: the bytes in code page 437.
  for (const dbf::Field& f : table.fields()) {
    m_headers << cp437::toQString(f.name);
    m_fields << cp437::toQString(f.name);
    m_order << ++n;
  }
}

void TableSource::goTop() {
  m_table.goTop();
  // recCount is captured at goTop, so it reads 0 until the export first goes to the top.
  m_recCount = int(m_table.recCount());
}

void TableSource::dbSkip() {
  // The hook runs while the record being exported is still current.
  if (onRecord) onRecord();
  m_table.skip(1);
}

bool makeTable(const std::filesystem::path& file, const std::vector<dbf::Field>& fields,
               const std::vector<Row>& rows, const std::vector<int>& marked) {
  if (!dbf::create(file, fields)) return false;
  dbf::Table t;
  if (!t.open(file, dbf::Share::Exclusive)) return false;
  for (const Row& r : rows) {
    if (!t.append()) return false;
    for (size_t k = 0; k < r.size() && k < fields.size(); ++k) {
      // Blank texts skip fieldPut, leaving the field as append made it; values beyond the field
      // count are ignored.
      if (!r[k].empty() && !t.fieldPut(int(k) + 1, r[k])) return false;
    }
  }
  for (int m : marked) {
    // Records are marked only after all of them are appended, by their 1-based numbers.
    if (!t.goTo(std::uint32_t(m)) || !t.deleteRecord()) return false;
  }
  return t.close();
}

bool patchFieldType(const std::filesystem::path& file, int fieldPos, char type) {
  std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
  if (!f) return false;
  // dBase descriptors are 32 bytes each after a 32-byte header, and the type letter is byte 11 of
  // its descriptor, so fieldPos counts from 1: field 1's type sits at offset 43.
  f.seekp(32 * fieldPos + 11);
  f.put(type);
  return bool(f);
}

}  // namespace kovrin::test
