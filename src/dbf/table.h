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

  Chunk* loadChunk(std::uint32_t c) {
    if (c < chunks.size() && chunks[c]) return chunks[c].get();
    if (cached > cacheLimit && !batch) evict(c);
    if (c >= chunks.size()) chunks.resize(std::size_t(c) + 1);
    std::unique_ptr<Chunk> ch;
    if (!spare.empty()) {
      ch = std::move(spare.back());
      spare.pop_back();
    } else {
      ch = std::make_unique<Chunk>();
      ch->data.reset(new char[chunkBytes()]);
    }
    ch->first = c * perChunk;
    ch->dlo = UINT32_MAX;
    ch->dhi = 0;
    // Slots past the last record are written by append() before use.
    const std::uint32_t n = count > ch->first ? std::min(perChunk, count - ch->first) : 0;
    if (n) {
      const std::size_t want = std::size_t(n) * recLen;
      std::size_t got = 0;
      std::string err;
      if (!file.readAt(std::uint64_t(headerLen) + std::uint64_t(ch->first) * recLen, ch->data.get(),
                       want, got, err) ||
          got < want) {
        // Never cached: blank records in its place could be written back.
        error = "Cannot read " + name() + ": " +
                (err.empty() ? "the file is shorter than its records" : err);
        ++readFailures;
        if (batch && batchError.empty()) batchError = error;
        spare.push_back(std::move(ch));
        return nullptr;
      }
    }
    cached += chunkBytes();
    chunks[c] = std::move(ch);
    return chunks[c].get();
  }

  void evict(std::uint32_t keep) {
    if (!writeChunks()) return;  // keep what could not be written
    const std::uint32_t cur = (rec >= 1 && rec <= count) ? (rec - 1) / perChunk : keep;
    for (std::size_t i = 0; i < chunks.size(); ++i)
      if (chunks[i] && i != cur) {
        spare.push_back(std::move(chunks[i]));
        cached -= chunkBytes();
      }
  }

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
  bool writeChunk(Chunk& ch, std::string& err) {
    if (!ch.dirty()) return true;
    const std::uint64_t at = std::uint64_t(headerLen) + std::uint64_t(ch.first + ch.dlo) * recLen;
    const std::size_t len = std::size_t(ch.dhi - ch.dlo) * recLen;
    if (!file.writeAt(at, ch.data.get() + std::size_t(ch.dlo) * recLen, len, err)) return false;
    // Large runs of records go to the disk now, not in someone's later fsync.
    if (len >= kWriteOutAt) file.startWriteOut(at, len);
    ch.dlo = UINT32_MAX;
    ch.dhi = 0;
    return true;
  }

  bool writeChunks() {
    std::string err;
    for (auto& ch : chunks)
      if (ch && !writeChunk(*ch, err)) return fail("Cannot write " + name() + ": " + err);
    return true;
  }

  bool writeHeader() {
    const Date t = Date::today();
    unsigned char h[kStampBytes];
    putStamp(h, t, count);
    std::string err;
    if (!file.writeAt(1, h, sizeof h, err)) return fail("Cannot write " + name() + ": " + err);
    lastUpdate = t;
    return true;
  }

  bool writeEndMark() {
    const unsigned char e = kEofMark;
    std::string err;
    if (!file.writeAt(std::uint64_t(headerLen) + std::uint64_t(count) * recLen, &e, 1, err))
      return fail("Cannot write " + name() + ": " + err);
    return true;
  }

  // Records first, then the end mark, the header's count last: an append
  // that is cut short by a kill or a full disk leaves the file's count as
  // it was, and the records it counts whole.
  bool flush() {
    if (!open || readOnly || batch) return true;
    if (!writeChunks()) return false;
    const bool grew = countChanged;
    if (countChanged) {
      if (!writeEndMark()) return false;
      countChanged = false;
    }
    if (changed) {
      if (!writeHeader()) return false;
      changed = false;
    }
    savedCount = count;
    if (grew) {
      std::string err;
      file.size(savedSize, err);
    }
    return true;
  }

  // Cached records dropped, the count the one last written, the order
  // rebuilt from the file's records.
  void dropChanges() {
    chunks.clear();
    spare.clear();
    cached = 0;
    count = savedCount;
    changed = countChanged = false;
    if (rec > count) rec = count + 1;
    pos = kNoPos;
    if (order) buildOrder();
  }

  // The table as the file holds it: what an append that failed left past
  // the end is cut off and the end mark put back.
  void revert() {
    if (!open) return;
    if (batch) return cancelBatch();
    dropChanges();
    std::string err;
    std::uint64_t size = 0;
    if (!readOnly && file.size(size, err) && size >= savedSize &&
        (size == savedSize || file.truncate(savedSize, err))) {
      // A record cut short may have begun over the end mark.
      const std::uint64_t end = std::uint64_t(headerLen) + std::uint64_t(count) * recLen;
      if (savedSize == end + 1) {
        const unsigned char e = kEofMark;
        file.writeAt(end, &e, 1, err);
      }
    }
  }

  bool canWrite() {
    if (!open) return fail("No table is open");
    if (readOnly) return fail(name() + " is read-only");
    return true;
  }

  bool canWriteField(int p) {
    if (!canWrite()) return false;
    if (p < 1 || p > int(fields.size())) return fail("No field number " + std::to_string(p));
    if (rec < 1 || rec > count) return fail("No current record (end of file)");
    return readable(rec);
  }

  // Field p of the current record := v, cut or padded with blanks on the
  // right; right-aligned when alignRight is set.
  void putRaw(int p, std::string_view v, bool alignRight = false) {
    char* b = bytesForWrite(rec) + offsets[std::size_t(p - 1)];
    const std::size_t w = std::size_t(fields[std::size_t(p - 1)].width);
    const std::size_t n = std::min(v.size(), w);
    if (alignRight) {
      std::memset(b, ' ', w - n);
      if (n) std::memcpy(b + (w - n), v.data(), n);
    } else {
      if (n) std::memcpy(b, v.data(), n);
      std::memset(b + n, ' ', w - n);
    }
    keyChanged(rec);
  }

  // The number right-aligned with the field's decimals; asterisks (dBase's
  // overflow mark) and false when it does not fit.
  bool putNumber(int p, double v) {
    const Field& f = fields[std::size_t(p - 1)];
    char buf[400];
    const std::size_t n = formatNumber(v, f.width, f.decimals, buf, sizeof buf);
    if (n == 0) {
      putRaw(p, std::string(std::size_t(f.width), '*'));
      return fail("The number does not fit field " + f.name);
    }
    putRaw(p, std::string_view(buf, n), true);
    return true;
  }

  // --- order ---

  char* keyAt(std::uint32_t r) { return order->keys.data() + std::size_t(r - 1) * order->kl; }

  bool less(std::uint32_t a, std::uint32_t b) {
    const int c = cmpBytes(keyAt(a), keyAt(b), order->kl);
    if (c != 0) return order->desc ? c > 0 : c < 0;
    return a < b;
  }

  std::string computeKey(std::uint32_t r) {
    const OrderData& o = *order;
    const char* b = bytes(r);
    if (!o.key) {
      const std::string_view raw(b + offsets[std::size_t(o.fieldPos - 1)],
                                 std::size_t(fields[std::size_t(o.fieldPos - 1)].width));
      return o.numeric ? numericKey(raw) : std::string(raw);
    }
    return o.key(Record(owner, b, r));
  }

  void storeKey(std::uint32_t r, const std::string& k) {
    char* d = keyAt(r);
    const std::size_t n = std::min(k.size(), order->kl);
    if (n) std::memcpy(d, k.data(), n);
    std::fill(d + n, d + order->kl, ' ');
  }

  void buildOrder() {
    OrderData& o = *order;
    if (!o.key) {
      o.kl = o.numeric ? kNumKeyLength : std::size_t(fields[std::size_t(o.fieldPos - 1)].width);
      o.keys.assign(std::size_t(count) * o.kl, ' ');
      for (std::uint32_t r = 1; r <= count; ++r) storeKey(r, computeKey(r));
    } else {
      // Key length: the longest key, the blank record's key included. The
      // keys are computed twice rather than kept meanwhile: as strings they
      // would cost several times their bytes.
      std::size_t kl = o.key(Record(owner, blank.data(), count + 1)).size();
      for (std::uint32_t r = 1; r <= count; ++r) kl = std::max(kl, computeKey(r).size());
      o.kl = std::min(kl, kMaxKeyLength);
      o.keys.assign(std::size_t(count) * o.kl, ' ');
      for (std::uint32_t r = 1; r <= count; ++r) storeKey(r, computeKey(r));
    }
    o.seq.resize(count);
    for (std::uint32_t r = 1; r <= count; ++r) o.seq[r - 1] = r;
    std::sort(o.seq.begin(), o.seq.end(),
              [this](std::uint32_t a, std::uint32_t b) { return less(a, b); });
    o.dirty.clear();
    o.isDirty.assign(count, false);
    pos = kNoPos;
  }

  void keyChanged(std::uint32_t r) {
    if (!order) return;
    OrderData& o = *order;
    if (o.isDirty.size() < r) o.isDirty.resize(r, false);
    if (o.isDirty[r - 1]) return;
    o.isDirty[r - 1] = true;
    o.dirty.push_back(r);
  }

  // Puts appended and changed records at the places of their new keys.
  void refresh() {
    if (!order || order->dirty.empty()) return;
    OrderData& o = *order;
    o.keys.resize(std::size_t(count) * o.kl, ' ');
    const std::size_t inSeq = o.seq.size();  // records 1..inSeq are placed
    auto cmp = [this](std::uint32_t a, std::uint32_t b) { return less(a, b); };
    if (o.dirty.size() > inSeq / 8 + 32) {
      for (std::uint32_t r : o.dirty) storeKey(r, computeKey(r));
      for (std::uint32_t r = std::uint32_t(inSeq) + 1; r <= count; ++r) o.seq.push_back(r);
      std::sort(o.seq.begin(), o.seq.end(), cmp);
    } else {
      for (std::uint32_t r : o.dirty) {
        if (r <= inSeq) {
          // Its old key is still stored, so it is found where it stands.
          auto it = std::lower_bound(o.seq.begin(), o.seq.end(), r, cmp);
          if (it != o.seq.end() && *it == r) o.seq.erase(it);
        }
        storeKey(r, computeKey(r));
        o.seq.insert(std::lower_bound(o.seq.begin(), o.seq.end(), r, cmp), r);
      }
    }
    for (std::uint32_t r : o.dirty) o.isDirty[r - 1] = false;
    o.dirty.clear();
    pos = kNoPos;
  }

  // --- position ---

  std::size_t seqSize() const { return order ? order->seq.size() : count; }
  std::uint32_t seqAt(std::size_t i) const { return order ? order->seq[i] : std::uint32_t(i + 1); }

  std::size_t posOf(std::uint32_t r) {
    auto cmp = [this](std::uint32_t a, std::uint32_t b) { return less(a, b); };
    auto it = std::lower_bound(order->seq.begin(), order->seq.end(), r, cmp);
    return (it != order->seq.end() && *it == r) ? std::size_t(it - order->seq.begin())
                                                : order->seq.size();
  }

  std::size_t curPos() {
    if (rec < 1 || rec > count) return seqSize();
    if (!order) return rec - 1;
    if (pos == kNoPos) pos = posOf(rec);
    return pos;
  }

  void setPos(std::size_t i) {
    if (i >= seqSize()) {
      rec = count + 1;
      pos = kNoPos;
    } else {
      rec = seqAt(i);
      pos = order ? i : kNoPos;
    }
  }

  bool visible(std::uint32_t r) {
    if (!hideDeleted && !filter) return true;
    const char* b = bytes(r);
    if (hideDeleted && b[0] == '*') return false;
    return !filter || filter(Record(owner, b, r));
  }

  void goTop() {
    if (!open) return;
    refresh();
    bof = false;
    const std::size_t n = seqSize();
    for (std::size_t i = 0; i < n; ++i)
      if (visible(seqAt(i))) return setPos(i);
    setPos(n);
    bof = true;
  }

  void goBottom() {
    if (!open) return;
    refresh();
    bof = false;
    for (std::size_t i = seqSize(); i-- > 0;)
      if (visible(seqAt(i))) return setPos(i);
    setPos(seqSize());
    bof = true;
  }

  void skip(long n) {
    if (!open || n == 0) return;
    refresh();
    bof = false;
    const std::size_t size = seqSize();
    std::size_t i = curPos();
    if (n > 0) {
      for (long k = 0; k < n; ++k) {
        do ++i;
        while (i < size && !visible(seqAt(i)));
        if (i >= size) return setPos(size);
      }
      return setPos(i);
    }
    for (long k = 0; k < -n; ++k) {
      std::size_t j = i;
      bool any = false;
      while (j-- > 0)
        if (visible(seqAt(j))) {
          any = true;
          break;
        }
      if (!any) {
        // Before the first visible record: stay on it.
        goTop();
        bof = true;
        return;
      }
      i = j;
    }
    setPos(i);
  }

  std::vector<std::uint32_t> visibleRecNos() {
    std::vector<std::uint32_t> out;
    if (!open) return out;
    refresh();
    const std::size_t n = seqSize();
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
      if (visible(seqAt(i))) out.push_back(seqAt(i));
    return out;
  }

  bool seek(std::string_view key) {
    found = false;
    bof = false;
    if (!open) return fail("No table is open");
    if (!order) {
      setPos(seqSize());
      return fail("Seek needs an index");
    }
    refresh();
    const OrderData& o = *order;
    const std::size_t n = o.seq.size();
    // A number is sought by its value: its key is whole, so only an equal
    // entry is found.
    bool fits = true;
    const std::string numKey = o.numeric ? numericKey(key, &fits) : std::string();
    if (!fits) {
      // Cut to twenty digits it would find another number.
      setPos(n);
      return fail("No numeric field holds the number " + std::string(key.substr(0, 40)) +
                  (key.size() > 40 ? "..." : "") + ": it has more than " +
                  std::to_string(kNumDigits) + " digits before or after the point");
    }
    if (o.numeric) key = numKey;
    if (key.size() > o.kl) {
      if (!allBlank(key.substr(o.kl))) {
        setPos(n);
        return false;
      }
      key = key.substr(0, o.kl);
    }
    auto firstAt = [&](const char* s, std::size_t len) {
      return std::size_t(std::partition_point(o.seq.begin(), o.seq.end(),
                                              [&](std::uint32_t r) {
                                                const int c = cmpBytes(keyAt(r), s, len);
                                                return o.desc ? c > 0 : c < 0;
                                              }) -
                         o.seq.begin());
    };
    auto begins = [&](std::size_t i) {
      return i < n && cmpBytes(keyAt(o.seq[i]), key.data(), key.size()) == 0;
    };
    auto land = [&](std::size_t i) {
      found = true;
      setPos(i);
      return true;
    };
    // Entries that begin with the key stand together from p; the equal
    // ones (key and blanks) among them, usually at p itself.
    const std::size_t p = firstAt(key.data(), key.size());
    if (!begins(p)) {
      setPos(n);
      return false;
    }
    std::string exact(key);
    exact.resize(o.kl, ' ');
    auto equal = [&](std::size_t i) {
      return i < n && cmpBytes(keyAt(o.seq[i]), exact.data(), o.kl) == 0;
    };
    for (std::size_t i = equal(p) ? p : firstAt(exact.data(), o.kl); equal(i); ++i)
      if (visible(o.seq[i])) return land(i);
    for (std::size_t i = p; begins(i); ++i)
      if (visible(o.seq[i])) return land(i);
    setPos(n);
    return false;
  }

  bool writeIndexFile(const fs::path& p) {
    const OrderData& o = *order;
    OsFile f;
    f.setRole(Role::Index);
    std::string err;
    if (!f.createTruncate(p, err))
      return fail("Cannot write the index file " + pathText(p) + ": " + err);
    // Our own layout: magic, key length, entry count, direction, tag, then
    // per entry the key bytes and the record number. Written in pieces, so a
    // large order needs no second copy of its keys.
    constexpr std::size_t kPiece = 1024 * 1024;
    std::vector<char> buf;
    buf.reserve(kPiece + o.kl + 4);
    std::uint64_t at = 0;
    auto put = [&]() {
      if (!f.writeAt(at, buf.data(), buf.size(), err)) return false;
      at += buf.size();
      buf.clear();
      return true;
    };
    auto add32 = [&](std::uint32_t v) {
      unsigned char b[4];
      put32(b, v);
      buf.insert(buf.end(), b, b + 4);
    };
    const char magic[8] = {'K', 'V', 'R', 'N', 'T', 'X', '0', '1'};
    buf.insert(buf.end(), magic, magic + 8);
    add32(std::uint32_t(o.kl));
    add32(std::uint32_t(o.seq.size()));
    buf.push_back(o.desc ? 1 : 0);
    char tag[11] = {};
    std::memcpy(tag, o.tag.data(), std::min<std::size_t>(o.tag.size(), 10));
    buf.insert(buf.end(), tag, tag + 11);
    bool ok = true;
    for (std::uint32_t r : o.seq) {
      const char* k = keyAt(r);
      buf.insert(buf.end(), k, k + o.kl);
      add32(r);
      if (buf.size() >= kPiece && !(ok = put())) break;
    }
    if (!ok || !put()) return fail("Cannot write the index file " + pathText(p) + ": " + err);
    return true;
  }

  bool createIndex(const fs::path& indexFile, std::string_view tag, KeyFunction key, int fieldPos,
                   bool desc) {
    if (!open) return fail("No table is open");
    auto o = std::make_unique<OrderData>();
    o->tag = upper(tag);
    o->desc = desc;
    o->key = std::move(key);
    o->fieldPos = fieldPos;
    if (!o->key) {
      const char type = fields[std::size_t(fieldPos - 1)].type;
      o->numeric = type == 'N' || type == 'F';
    }
    order = std::move(o);
    const std::uint64_t failures = readFailures;
    buildOrder();
    if (readFailures != failures) {
      const std::string why = error;
      order.reset();
      pos = kNoPos;
      return fail(why);
    }
    if (!indexFile.empty() && !writeIndexFile(indexFile)) {
      order.reset();
      pos = kNoPos;
      return false;
    }
    goTop();
    return true;
  }

  // --- batches ---

  bool beginBatch() {
    if (!canWrite()) return false;
    if (share != Share::Exclusive) return fail(name() + " must be opened exclusively");
    if (batch) return true;
    if (!flush()) return false;
    batch = true;
    return true;
  }

  // Forgets every change of the batch: the table reads as its file.
  void cancelBatch() {
    if (!batch) return;
    batch = false;
    batchError.clear();
    dropChanges();
  }

  // Writes the changes of the batch into the file in place, under an undo
  // journal beside it (see the header). Only what the batch changed is
  // written: the header's date and count, the records of the changed slots,
  // the end mark; a table that lost records is cut short.
  bool commitBatch() {
    if (!batch) return true;
    if (!batchError.empty()) {
      const std::string why = batchError;
      cancelBatch();
      return fail(why + "; " + name() + " is left as it was");
    }
    std::string err;
    std::uint64_t oldSize = 0;
    if (!file.size(oldSize, err)) {
      cancelBatch();
      return fail("Cannot read " + name() + ": " + err);
    }
    const Date t = Date::today();
    unsigned char h7[kStampBytes];
    putStamp(h7, t, count);
    const std::uint64_t end = std::uint64_t(headerLen) + std::uint64_t(count) * recLen;
    const std::uint64_t newSize = countChanged ? end + 1 : oldSize;
    std::vector<Piece> puts;
    puts.push_back({1, reinterpret_cast<const char*>(h7), sizeof h7});
    for (const auto& ch : chunks) {
      if (!ch || !ch->dirty()) continue;
      const std::uint32_t lo = ch->first + ch->dlo;
      const std::uint32_t hi = std::min(ch->first + ch->dhi, count);
      if (hi > lo)
        puts.push_back({std::uint64_t(headerLen) + std::uint64_t(lo) * recLen,
                        ch->data.get() + std::size_t(ch->dlo) * recLen,
                        std::size_t(hi - lo) * recLen});
    }
    const char e = char(kEofMark);
    if (countChanged) puts.push_back({end, &e, 1});

    const fs::path jp = journal;
    if (!writeJournal(file, jp, puts, oldSize, newSize, err)) {
      std::string ignored;
      OsFile::remove(jp, Role::Journal, ignored);
      cancelBatch();
      return fail("Cannot write the undo journal " + pathText(jp) + ": " + err + "; " + name() +
                  " is left as it was");
    }
    commitStep("journal-done");
    bool ok = true;
    for (const Piece& w : puts) {
      if (!(ok = file.writeAt(w.at, w.data, w.len, err))) break;
      commitStep("write");
    }
    if (ok && newSize < oldSize) ok = file.truncate(newSize, err);
    if (ok) ok = file.sync(err);
    if (ok) commitStep("written");
    std::string why;
    if (ok && !OsFile::remove(jp, Role::Journal, why)) {
      ok = false;
      err = "cannot remove the undo journal " + pathText(jp) + ": " + why;
    }
    if (!ok) {
      // Back to the old records from the journal, at once if we can.
      std::string again;
      if (rollBack(file, jp, false, again) == Undo::Done) {
        std::string left;
        if (OsFile::remove(jp, Role::Journal, left) || disarmJournal(jp, left)) {
          cancelBatch();
          std::string ignored;
          OsFile::syncFolder(jp.parent_path(), ignored);
          return fail("Cannot write " + name() + ": " + err + "; it is left as it was");
        }
        again = "its undo journal " + pathText(jp) + " can be neither removed nor emptied: " + left;
      }
      const std::string n = name();
      reset();
      return fail("Cannot write " + n + ": " + err + "; nor could it be put back (" + again +
                  "): it is put back from " + pathText(jp) + " when it is next opened");
    }
    // Until the journal's removal is on the disk, a power loss may yet bring
    // it back and with it the old records.
    if (!OsFile::syncFolder(jp.parent_path(), why)) {
      markCommitted(t, newSize);
      return fail("Cannot write " + name() + ": the changes are in it, but " + why +
                  ", so a power loss may yet put back the records from before them");
    }
    commitStep("done");
    markCommitted(t, newSize);
    return true;
  }

  void markCommitted(const Date& t, std::uint64_t newSize) {
    batch = false;
    batchError.clear();
    for (auto& ch : chunks)
      if (ch) ch->dlo = UINT32_MAX, ch->dhi = 0;
    changed = countChanged = false;
    lastUpdate = t;
    savedCount = count;
    savedSize = newSize;
  }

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

  std::optional<std::vector<std::uint32_t>> flagged() {
    std::vector<std::uint32_t> out;
    if (!open || count == 0) return out;
    // Whole chunks at a time, so that a cached chunk (which may hold
    // changes) stands in for its part of the file.
    const std::uint32_t per =
        perChunk * std::max<std::uint32_t>(1, std::uint32_t(kReadPiece / chunkBytes()));
    std::vector<char> buf(std::size_t(per) * recLen);
    std::string err;
    for (std::uint32_t first = 0; first < count; first += per) {
      const std::uint32_t n = std::min(per, count - first);
      bool read = false;
      for (std::uint32_t c = first / perChunk; c * perChunk < first + n; ++c) {
        const std::uint32_t cf = c * perChunk, cn = std::min(perChunk, count - cf);
        const char* src;
        if (c < chunks.size() && chunks[c]) {
          src = chunks[c]->data.get();
        } else {
          if (!read) {
            std::size_t got = 0;
            const std::size_t want = std::size_t(n) * recLen;
            // Records appended since the file was written are cached.
            const std::size_t need =
                std::size_t(savedCount > first ? std::min(n, savedCount - first) : 0) * recLen;
            if (!file.readAt(std::uint64_t(headerLen) + std::uint64_t(first) * recLen, buf.data(),
                             want, got, err) ||
                got < need) {
              // A mark missed here would be packed away unseen.
              fail("Cannot read the marks of " + name() + ": " +
                   (err.empty() ? "the file is shorter than its records" : err));
              return std::nullopt;
            }
            read = true;
          }
          src = buf.data() + std::size_t(cf - first) * recLen;
        }
        for (std::uint32_t i = 0; i < cn; ++i)
          if (src[std::size_t(i) * recLen] == '*') out.push_back(cf + i + 1);
      }
    }
    return out;
  }

  bool pack() {
    if (!canWrite()) return false;
    if (share != Share::Exclusive) return fail("Pack needs " + name() + " opened exclusively");
    const bool own = !batch;
    if (own && !beginBatch()) return false;
    // Everything in memory, then the kept records move towards the start.
    const std::uint32_t nChunks = (count + perChunk - 1) / perChunk;
    for (std::uint32_t c = 0; c < nChunks; ++c)
      if (!loadChunk(c)) {
        const std::string why = error;
        if (own) cancelBatch();
        return fail(why + "; " + name() + " is left as it was");
      }
    std::uint32_t w = 0;
    for (std::uint32_t r = 1; r <= count; ++r) {
      const char* src = bytes(r);
      if (*src == '*') continue;
      ++w;
      if (w != r) std::memmove(bytesForWrite(w), src, recLen);
    }
    if (w != count) {
      count = w;
      changed = countChanged = true;
      const std::size_t keep = (count + perChunk - 1) / perChunk;
      for (std::size_t i = keep; i < chunks.size(); ++i)
        if (chunks[i]) cached -= chunkBytes();
      if (chunks.size() > keep) chunks.resize(keep);
    }
    if (own && !commitBatch()) return false;
    if (order) buildOrder();
    goTop();
    return true;
  }

  bool copyTo(const fs::path& dest) {
    if (!open) return fail("No table is open");
    std::error_code ec;
    if (fs::exists(dest, ec) && fs::equivalent(dest, path, ec))
      return fail("Cannot copy " + name() + " onto itself");
    const std::vector<std::uint32_t> list = visibleRecNos();
    const std::vector<unsigned char> h = makeHeader(fields, langDriver, std::uint32_t(list.size()));
    OsFile out;
    out.setRole(Role::Copy);
    std::string err;
    const std::uint64_t failures = readFailures;
    auto failed = [&]() {
      out.close();
      std::error_code rec;
      fs::remove(dest, rec);
      setPos(seqSize());
      return fail("Cannot write " + pathText(dest) + ": " + err);
    };
    if (!out.createTruncate(dest, err)) {
      setPos(seqSize());
      return fail("Cannot create " + pathText(dest) + ": " + err);
    }
    dropJournal(dest);
    if (!out.writeAt(0, h.data(), h.size(), err)) return failed();
    std::uint64_t at = h.size();
    std::vector<char> buf;
    const std::size_t limit = 1024 * 1024;
    buf.reserve(limit + recLen);
    for (std::uint32_t r : list) {
      const char* b = bytes(r);
      if (readFailures != failures) return err = error, failed();
      buf.insert(buf.end(), b, b + recLen);
      if (buf.size() >= limit) {
        if (!out.writeAt(at, buf.data(), buf.size(), err)) return failed();
        at += buf.size();
        buf.clear();
      }
    }
    buf.push_back(char(kEofMark));
    if (!out.writeAt(at, buf.data(), buf.size(), err)) return failed();
    out.close();
    setPos(seqSize());
    return true;
  }
};

}  // namespace kovrin::dbf
