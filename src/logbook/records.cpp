/*
 * Stores every selected row packed into large heap blocks. The block pointers never move, so each
 * row is kept as one pointer. A row is built by appending each value's bytes to bytes() and
 * calling endValue(). The columns()-th value triggers storeRow, which encodes the row and places
 * it with place().
 */
#include "logbook/records.h"

#include <utility>

namespace kovrin {

namespace {
// Rows are packed into blocks of this size; a longer row gets a block of
// its own, so a block never has to grow.
constexpr size_t kBlockBytes = 1024 * 1024;
}  // namespace

// m_columns must be set before the assignment runs, because add() closes a row after that many
// values. The copy repacks every row into new blocks and also carries over a partly built row.
QsoList::QsoList(const QsoList& other) : m_columns(other.m_columns) {
  *this = other;
}

// Rows stay valid because the blocks themselves change owner. other is left empty but keeps its
// column count.
QsoList::QsoList(QsoList&& other) noexcept
    : m_columns(other.m_columns),
      m_rows(std::move(other.m_rows)),
      m_blocks(std::move(other.m_blocks)),
      m_free(std::exchange(other.m_free, nullptr)),
      m_freeBytes(std::exchange(other.m_freeBytes, 0)),
      m_row(std::move(other.m_row)),
      m_rowEnds(std::move(other.m_rowEnds)) {
  other.clear();
}

QsoList& QsoList::operator=(const QsoList& other) {
  if (this == &other) return *this;
  clear();
  m_columns = other.m_columns;
  for (size_t r = 0; r < other.size(); ++r)
    for (int c = 0; c < m_columns; ++c) add(other.value(r, c));
  m_row = other.m_row;
  m_rowEnds = other.m_rowEnds;
  return *this;
}

QsoList& QsoList::operator=(QsoList&& other) noexcept {
  if (this == &other) return *this;
  m_columns = other.m_columns;
  m_rows = std::move(other.m_rows);
  m_blocks = std::move(other.m_blocks);
  m_free = std::exchange(other.m_free, nullptr);
  m_freeBytes = std::exchange(other.m_freeBytes, 0);
  m_row = std::move(other.m_row);
  m_rowEnds = std::move(other.m_rowEnds);
  other.clear();
  return *this;
}

void QsoList::clear() {
  m_rows.clear();
  m_blocks.clear();
  m_free = nullptr;
  m_freeBytes = 0;
  m_row.clear();
  m_rowEnds.clear();
}

char* QsoList::place(size_t n) {
  if (n > kBlockBytes) {
    // The current block stays open for the rows that follow.
    m_blocks.push_back(std::unique_ptr<char[]>(new char[n]));
    return m_blocks.back().get();
  }
  // Whatever the current block has left is abandoned: with 100 bytes free, a 200-byte row opens a
  // fresh 1 MB block, and those 100 bytes stay unused.
  if (n > m_freeBytes) {
    m_blocks.push_back(std::unique_ptr<char[]>(new char[kBlockBytes]));
    m_free = m_blocks.back().get();
    m_freeBytes = kBlockBytes;
  }
  char* p = m_free;
  m_free += n;
  m_freeBytes -= n;
  return p;
}

void QsoList::storeRow() {
  // With no columns, endValue stores after every value, so each value is thrown away.
  if (m_columns <= 0) {
    dropIncompleteRow();
    return;
  }
  const size_t len = m_row.size();
  // A row with 300 bytes of text needs w = 2. With 17 columns it takes 1 + 34 + 300 = 335 bytes.
  const size_t w = len <= 0xFF ? 1 : len <= 0xFFFF ? 2 : len <= 0xFFFFFFFFu ? 4 : 8;
  char* p = place(1 + size_t(m_columns) * w + len);
  p[0] = char(w);
  char* e = p + 1;
  // Every end is at most len, so narrowing it to w bytes never loses a bit.
  for (size_t end : m_rowEnds) {
    const std::uint64_t v = end;
    switch (w) {
      case 1:
        *e = char(static_cast<unsigned char>(v));
        break;
      case 2: {
        const std::uint16_t x = std::uint16_t(v);
        std::memcpy(e, &x, sizeof x);
        break;
      }
      case 4: {
        const std::uint32_t x = std::uint32_t(v);
        std::memcpy(e, &x, sizeof x);
        break;
      }
      default:
        std::memcpy(e, &v, sizeof v);
    }
    e += w;
  }
  // A row whose values are all empty ends after its value ends.
  if (len) std::memcpy(e, m_row.data(), len);
  m_rows.push_back(p);
  m_row.clear();
  m_rowEnds.clear();
  // One huge row must not keep its buffer for the rest of the read.
  if (m_row.capacity() > kBlockBytes) std::string().swap(m_row);
}

}  // namespace kovrin
