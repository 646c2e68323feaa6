#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace kovrin {

// Positions of the values in a selected logbook row; both logbook versions
// share the first fifteen.
namespace qsocol {
inline constexpr int Callsign = 0;
inline constexpr int Comment = 1;
inline constexpr int Band = 2;
inline constexpr int Mode = 3;
inline constexpr int QsoDate = 4;
inline constexpr int Freq = 5;
inline constexpr int OwnerCallsign = 6;
inline constexpr int Operator = 7;
inline constexpr int QslVia = 8;
inline constexpr int RstRcvd = 9;
inline constexpr int RstSent = 10;
inline constexpr int MyName = 11;
inline constexpr int Antenna = 12;
inline constexpr int MyRig = 13;
inline constexpr int TxPwr = 14;
inline constexpr int TimeOnV1 = 15;  // version 1 only; version 2 has its qsoid here
// Number of values per row, and where the identifier of the write-back sits.
constexpr int count(int version) {
  return version == 1 ? 17 : 16;
}
constexpr int qsoId(int version) {
  return count(version) - 1;
}
}  // namespace qsocol

class QsoList;

// One selected logbook row: its text values (code page 437 bytes) in the
// column order of its logbook version. A view into its QsoList.
class LogbookQso {
 public:
  LogbookQso(const QsoList& list, size_t row) : m_list(&list), m_row(row) {}
  std::string_view operator[](int col) const;
  int size() const;

 private:
  const QsoList* m_list;
  size_t m_row;
};

// The whole selection of one run, held compactly: rows are packed into
// blocks of about 1 MB that never move once written, so the list grows
// without a second copy of itself, and each row costs its text plus one
// pointer and one small length per value.
//
// A row in its block: one byte w (1, 2, 4 or 8), then the end of each
// value relative to the row's text, w bytes each, then the text. w is the
// smallest width that holds the row's length, so rows under 256 bytes take
// one byte per value and no length is ever cut.
class QsoList {
 public:
  explicit QsoList(int columns = 0) : m_columns(columns) {}
  QsoList(const QsoList& other);
  QsoList(QsoList&& other) noexcept;
  QsoList& operator=(const QsoList& other);
  QsoList& operator=(QsoList&& other) noexcept;
  ~QsoList() = default;

  int columns() const { return m_columns; }
  size_t size() const { return m_rows.size(); }
  bool empty() const { return m_rows.empty(); }
  LogbookQso operator[](size_t row) const { return LogbookQso(*this, row); }

  std::string_view value(size_t row, int col) const {
    const char* p = m_rows[row];
    const size_t w = static_cast<unsigned char>(*p);
    const char* ends = p + 1;
    const size_t begin = col ? endAt(ends, w, col - 1) : 0;
    const size_t end = endAt(ends, w, col);
    return std::string_view(ends + size_t(m_columns) * w + begin, end - begin);
  }

  // Building: append the bytes of the next value to bytes(), then close it.
  // A row is complete after columns() values. bytes() holds the row being
  // built and stays the same string for the list's life: only append to it.
  std::string& bytes() { return m_row; }
  void endValue() {
    m_rowEnds.push_back(m_row.size());
    if (m_rowEnds.size() >= size_t(m_columns)) storeRow();
  }
  void add(std::string_view v) {
    m_row.append(v);
    endValue();
  }
  // Drops values of a row that was not completed.
  void dropIncompleteRow() {
    m_row.clear();
    m_rowEnds.clear();
  }
  void clear();
  // Blocks are taken as rows arrive; nothing needs reserving ahead.
  void reserve(size_t /*rows*/, size_t /*bytes*/) {}

 private:
  static size_t endAt(const char* ends, size_t w, int col) {
    const char* e = ends + size_t(col) * w;
    switch (w) {
      case 1:
        return static_cast<unsigned char>(*e);
      case 2: {
        std::uint16_t v;
        std::memcpy(&v, e, sizeof v);
        return v;
      }
      case 4: {
        std::uint32_t v;
        std::memcpy(&v, e, sizeof v);
        return v;
      }
      default: {
        std::uint64_t v;
        std::memcpy(&v, e, sizeof v);
        return size_t(v);
      }
    }
  }
  void storeRow();
  char* place(size_t n);

  int m_columns;
  std::deque<const char*> m_rows;                 // each row's start in its block
  std::vector<std::unique_ptr<char[]>> m_blocks;  // owners of the rows
  char* m_free = nullptr;                         // unused rest of the current block
  size_t m_freeBytes = 0;
  std::string m_row;              // the row being built
  std::vector<size_t> m_rowEnds;  // its value ends so far
};

inline std::string_view LogbookQso::operator[](int col) const {
  return m_list->value(m_row, col);
}
inline int LogbookQso::size() const {
  return m_list->columns();
}

// One field of the output table.
struct OutputField {
  const char* name;
  char type;  // 'C' text, 'N' number
  int width;
  int decimals;
};

// The 20 fields of the output table, in file order.
inline constexpr std::array<OutputField, 20> kOutputFields = {{
    {"callsign", 'C', 25, 0}, {"comment", 'C', 48, 0}, {"band", 'C', 5, 0},
    {"mode", 'C', 10, 0},     {"qsodate", 'C', 10, 0}, {"qsoyear", 'C', 4, 0},
    {"qsomonth", 'C', 2, 0},  {"qsoday", 'C', 2, 0},   {"qsotime", 'C', 8, 0},
    {"swlcall", 'C', 25, 0},  {"freq", 'N', 13, 2},    {"mycall", 'C', 25, 0},
    {"operator", 'C', 25, 0}, {"qslvia", 'C', 15, 0},  {"rstrcvd", 'C', 10, 0},
    {"rstsent", 'C', 10, 0},  {"myname", 'C', 25, 0},  {"antenna", 'C', 25, 0},
    {"myrig", 'C', 25, 0},    {"txpwr", 'N', 6, 1},
}};

namespace outcol {
inline constexpr int Callsign = 0;
inline constexpr int QslVia = 13;
}  // namespace outcol

// Where each output field starts inside a record (after the deletion flag).
constexpr int outputFieldOffset(int i) {
  int off = 0;
  for (int k = 0; k < i; ++k) off += kOutputFields[size_t(k)].width;
  return off;
}
inline constexpr int kOutputRecordBytes = outputFieldOffset(20);  // 318; 319 with the flag

// One record of the output table: the bytes of its 20 fields exactly as
// stored, text padded with blanks to its width, numbers right-aligned.
struct OutputRecord {
  std::array<char, kOutputRecordBytes> bytes;

  OutputRecord() { bytes.fill(' '); }
  std::string_view field(int i) const {
    return std::string_view(bytes.data() + outputFieldOffset(i),
                            size_t(kOutputFields[size_t(i)].width));
  }
  // Stores the value cut to the field's width and padded with blanks.
  void set(int i, std::string_view v) {
    const size_t w = size_t(kOutputFields[size_t(i)].width);
    char* p = bytes.data() + outputFieldOffset(i);
    const size_t n = v.size() < w ? v.size() : w;
    v.copy(p, n);
    for (size_t k = n; k < w; ++k) p[k] = ' ';
  }
};

}  // namespace kovrin
