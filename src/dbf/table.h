#pragma once

// The inside of a Table: its record cache, order, batches and flags
// (dbf.cpp) and memo texts (memo.cpp). Internal to the library.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dbf/codec.h"
#include "dbf/dbf.h"
#include "dbf/format.h"
#include "dbf/journal.h"
#include "dbf/osfile.h"
#include "dbf/values.h"

namespace kovrin::dbf {

namespace detail {
namespace fs = std::filesystem;

// Records are cached in chunks of about this size; a file is read chunk by
// chunk as it is used and written back chunk by chunk.
constexpr std::size_t kChunkBytes = 64 * 1024;
// Above this the cache writes back and reuses its chunks; a manager table
// of some 100,000 entries stays whole in it.
constexpr std::size_t kCacheLimit = 8 * 1024 * 1024;
// Writes of at least half a chunk are handed to the disk at once.
constexpr std::size_t kWriteOutAt = kChunkBytes / 2;
constexpr std::size_t kNoPos = std::size_t(-1);
constexpr std::size_t kMaxKeyLength = kMaxRecordLength;
// Flags are read past the cache in pieces of this size.
constexpr std::size_t kReadPiece = 1024 * 1024;

struct Chunk {
  std::unique_ptr<char[]> data;             // perChunk records
  std::uint32_t first = 0;                  // index (0-based) of its first record
  std::uint32_t dlo = UINT32_MAX, dhi = 0;  // slots changed since the last write
  bool dirty() const { return dlo < dhi; }
};

struct OrderData {
  std::string tag;
  bool desc = false;
  KeyFunction key;  // empty: the bytes of field fieldPos
  int fieldPos = 0;
  std::size_t kl = 0;
  std::vector<char> keys;          // kl bytes per record, by record number - 1
  std::vector<std::uint32_t> seq;  // record numbers in key order
  std::vector<std::uint32_t> dirty;
  std::vector<bool> isDirty;  // by record number - 1
  bool numeric = false;       // a numeric field's order: by value (numericKey)
};

// The header's last-update date and record count, bytes 1 to 7 (format.cpp).
constexpr std::size_t kStampBytes = 7;
void putStamp(unsigned char* at, const Date& d, std::uint32_t count);
// The header and field descriptors of a new table (format.cpp).
std::vector<unsigned char> makeHeader(const std::vector<Field>& fields, unsigned char langDriver,
                                      std::uint32_t count);

// dBase III memo files (memo.cpp): 512-byte blocks, block 0 the header with
// the next free block number; a text ends with two bytes 0x1A.
constexpr std::size_t kMemoBlock = 512;
constexpr std::size_t kMaxMemo = 16 * 1024 * 1024;
bool dbase3(unsigned char version);
// The table file itself: a symbolic link followed to its target, so that
// the files that belong to a table are found, and made, beside it.
std::filesystem::path resolved(const std::filesystem::path& table);
// The memo file beside a table: its extension in the letter case of the
// table's own (".dbf" -> ".dbt", ".DBF" -> ".DBT"), as other dBase programs
// name it; failing that, the first of ".dbt" and ".DBT" that exists.
std::filesystem::path memoFileOf(const std::filesystem::path& file);
}  // namespace detail

using namespace detail;

struct Table::Impl {
  Table* owner = nullptr;
  OsFile file;
  fs::path path;
  std::string alias, error;
  Share share = Share::Shared;
  bool open = false;
  bool readOnly = false;
  unsigned char langDriver = 0;
  Date lastUpdate;
  std::uint32_t count = 0, headerLen = 0, recLen = 0;
  std::uint32_t headerCount = 0;  // the count the header states
  // What the file holds since it was opened or last written whole: the
  // record count and the file's size (revert() and cancelBatch() go back to
  // them; a batch leaves them alone until its commit).
  std::uint32_t savedCount = 0;
  std::uint64_t savedSize = 0;
  // The file as this table last read or wrote it. Every write-out first
  // finds it so: another program may have written it in place (our lock is
  // only advisory where it is not Windows).
  OsFile::State known;
  // It was not so once: nothing more is written into the file.
  bool foreign = false;
  fs::path journal;  // its undo journal (Table::journalPath)
  OsFile memoFile;   // the .dbt of a dBase III table with memo fields
  fs::path memoPath;
  std::string memoProblem;  // why the memos cannot be read
  std::vector<Field> fields;
  std::vector<std::uint32_t> offsets;  // each field's start in the record
  std::string blank;                   // a new record: all blanks
  bool changed = false;                // header date and count to be written
  bool countChanged = false;           // the end mark to be written
  // A batch keeps every change in memory until it is committed whole.
  bool batch = false;
  // The first read that failed in the batch: its commit is refused, since
  // what it changed may rest on records that read blank.
  std::string batchError;
  std::uint64_t readFailures = 0;  // reads of records that failed
  std::uint32_t perChunk = 1;
  std::vector<std::unique_ptr<Chunk>> chunks;
  std::vector<std::unique_ptr<Chunk>> spare;  // evicted, for reuse
  std::size_t cached = 0;
  std::size_t cacheLimit = kCacheLimit;
  std::uint32_t rec = 0;  // 1..count; count + 1 at end of file
  std::size_t pos = kNoPos;
  bool bof = false, found = false;
  std::unique_ptr<OrderData> order;
  Condition filter;
  bool hideDeleted = false;

  bool fail(std::string text) {
    error = std::move(text);
    return false;
  }
  std::string name() const { return pathText(path); }

  void reset() {
    file.close();
    memoFile.close();
    journal.clear();
    memoPath.clear();
    memoProblem.clear();
    savedCount = 0;
    savedSize = 0;
    known = {};
    foreign = false;
    path.clear();
    alias.clear();
    open = readOnly = changed = countChanged = batch = false;
    batchError.clear();
    langDriver = 0;
    lastUpdate = {};
    count = headerLen = recLen = headerCount = 0;
    fields.clear();
    offsets.clear();
    blank.clear();
    chunks.clear();
    spare.clear();
    cached = 0;
    cacheLimit = kCacheLimit;
    rec = 0;
    pos = kNoPos;
    bof = found = false;
    order.reset();
    filter = nullptr;
    hideDeleted = false;
  }

  // --- record cache ---

  std::size_t chunkBytes() const { return std::size_t(perChunk) * recLen; }

  // Chunk c, from the cache or read into it; nullptr when it cannot be read.
  Chunk* loadChunk(std::uint32_t c) {
    if (c < chunks.size() && chunks[c]) return chunks[c].get();
    return readChunk(c);
  }
  Chunk* readChunk(std::uint32_t c);

  void evict(std::uint32_t keep);

  // A record that cannot be read reads blank here; error() says why, and
  // nothing of it can be written (readable() first).
  const char* bytes(std::uint32_t r) {
    if (r < 1 || r > count) return blank.data();
    const std::uint32_t i = r - 1;
    Chunk* ch = loadChunk(i / perChunk);
    if (!ch) return blank.data();
    return ch->data.get() + std::size_t(i - ch->first) * recLen;
  }

  // Record r is in memory, so that a write to it has its other bytes.
  bool readable(std::uint32_t r) { return loadChunk((r - 1) / perChunk) != nullptr; }

  // Only after readable(r) (or an append's own chunk).
  char* bytesForWrite(std::uint32_t r) {
    const std::uint32_t i = r - 1;
    Chunk* ch = loadChunk(i / perChunk);
    const std::uint32_t slot = i - ch->first;
    ch->dlo = std::min(ch->dlo, slot);
    ch->dhi = std::max(ch->dhi, slot + 1);
    changed = true;
    return ch->data.get() + std::size_t(slot) * recLen;
  }

  // Writes the chunk's changed records; on failure they stay changed, and
  // err says why.
  bool writeChunk(Chunk& ch, std::string& err);

  bool writeChunks();

  bool writeHeader();

  bool writeEndMark();

  // Records first, then the end mark, the header's count last: an append
  // that is cut short by a kill or a full disk leaves the file's count as
  // it was, and the records it counts whole.
  bool flush();

  // Cached records dropped, the count the one last written, the order
  // rebuilt from the file's records.
  void dropChanges();

  // The table as the file holds it: what an append that failed left past
  // the end is cut off and the end mark put back.
  void revert();

  bool canWrite();

  // Whether the file is still as this table last read or wrote it; else
  // false, and error() says that another program changed it.
  bool unchanged();
  // After our own writes, whether they worked or not: the file as it is now
  // is ours.
  void noteState();
  // The writes of one write-out, between the check and the note.
  template <class Writes>
  bool writeOut(Writes&& writes) {
    if (!unchanged()) return false;
    const bool ok = writes();
    noteState();
    return ok;
  }

  bool canWriteField(int p);

  // Field p of the current record := v, cut or padded with blanks on the
  // right; right-aligned when alignRight is set.
  void putRaw(int p, std::string_view v, bool alignRight = false);

  // The number right-aligned with the field's decimals; asterisks (dBase's
  // overflow mark) and false when it does not fit.
  bool putNumber(int p, double v);

  // --- order ---

  char* keyAt(std::uint32_t r) { return order->keys.data() + std::size_t(r - 1) * order->kl; }

  bool less(std::uint32_t a, std::uint32_t b);

  std::string computeKey(std::uint32_t r);

  void storeKey(std::uint32_t r, const std::string& k);

  void buildOrder();

  void keyChanged(std::uint32_t r);

  // Puts appended and changed records at the places of their new keys.
  void refresh();

  // --- position ---

  std::size_t seqSize() const { return order ? order->seq.size() : count; }
  std::uint32_t seqAt(std::size_t i) const { return order ? order->seq[i] : std::uint32_t(i + 1); }

  std::size_t posOf(std::uint32_t r);

  std::size_t curPos();

  void setPos(std::size_t i);

  bool visible(std::uint32_t r);

  void goTop();

  void goBottom();

  void skip(long n);

  std::vector<std::uint32_t> visibleRecNos();

  bool seek(std::string_view key);

  bool writeIndexFile(const fs::path& p);

  bool createIndex(const fs::path& indexFile, std::string_view tag, KeyFunction key, int fieldPos,
                   bool desc);

  // --- batches ---

  bool beginBatch();

  // Forgets every change of the batch: the table reads as its file.
  void cancelBatch();

  // Writes the changes of the batch into the file in place, under an undo
  // journal beside it (see the header). Only what the batch changed is
  // written: the header's date and count, the records of the changed slots,
  // the end mark; a table that lost records is cut short.
  bool commitBatch();

  void markCommitted(const Date& t, std::uint64_t newSize);

  // --- memo fields (memo.cpp) ---

  bool memoField(int p);
  // The memo block number in a memo field's bytes, 0 for none (blank or
  // block 0); false for bytes that are no block number.
  static bool memoBlock(std::string_view raw, std::uint64_t& block);
  std::string_view fieldBytes(std::uint32_t r, int p);
  bool readMemo(int p, std::string& text);
  std::string memoPastEnd(std::uint32_t r, const Field& f, std::uint64_t block,
                          std::uint64_t size) const;
  // A record (other than field p of the current one, which the new text
  // replaces) whose memo points at or past the file's end, where the next
  // text would go and then show in that record too.
  bool memoBlocksPastEnd(int p, std::uint64_t size);
  bool writeMemo(int p, std::string_view text);

  // --- flags ---

  std::optional<std::vector<std::uint32_t>> flagged();

  bool pack();

  bool copyTo(const fs::path& dest);
};

}  // namespace kovrin::dbf
