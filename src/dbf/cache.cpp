// The record cache of a table: chunks of records read as they are used and written back.

#include "dbf/table.h"

namespace kovrin::dbf {

Chunk* Table::Impl::readChunk(std::uint32_t c) {
  // During a batch the chunks hold its uncommitted changes, which commitBatch writes from memory,
  // so the cache grows past its limit instead of evicting.
  if (cached > cacheLimit && !batch) evict(c);
  if (c >= chunks.size()) chunks.resize(std::size_t(c) + 1);
  std::unique_ptr<Chunk> ch;
  // Buffers of evicted or failed chunks are reused before new ones are allocated.
  if (!spare.empty()) {
    ch = std::move(spare.back());
    spare.pop_back();
  } else {
    ch = std::make_unique<Chunk>();
    ch->data.reset(new char[chunkBytes()]);
  }
  ch->first = c * perChunk;
  // UINT32_MAX and 0 mark an empty changed range.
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
      // copyTo compares this count before and after reading each record to notice a failed read.
      ++readFailures;
      // The first failure in a batch is kept so that commitBatch cancels the whole batch.
      if (batch && batchError.empty()) batchError = error;
      spare.push_back(std::move(ch));
      return nullptr;
    }
  }
  cached += chunkBytes();
  chunks[c] = std::move(ch);
  return chunks[c].get();
}

// Moves every cached chunk to the spare pool except the one holding the current record, or keep
// when there is no current record. Changes are written out first.
void Table::Impl::evict(std::uint32_t keep) {
  // Keep what could not be written.
  if (changed && !writeOut([this] { return writeChunks(); })) return;
  const std::uint32_t cur = (rec >= 1 && rec <= count) ? (rec - 1) / perChunk : keep;
  for (std::size_t i = 0; i < chunks.size(); ++i)
    if (chunks[i] && i != cur) {
      spare.push_back(std::move(chunks[i]));
      cached -= chunkBytes();
    }
}

// Writes only the changed range. With dlo 3, dhi 5, first 200, recLen 50 and headerLen 100, it
// writes 100 bytes at offset 10250. The range is cleared only after success, so a failed write is
// tried again later.
bool Table::Impl::writeChunk(Chunk& ch, std::string& err) {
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

bool Table::Impl::writeChunks() {
  std::string err;
  // Stops at the first chunk that fails; later chunks stay dirty.
  for (auto& ch : chunks)
    if (ch && !writeChunk(*ch, err)) return fail("Cannot write " + name() + ": " + err);
  return true;
}

// The stamp at offset 1 carries today's date and the record count.
bool Table::Impl::writeHeader() {
  const Date t = Date::today();
  unsigned char h[kStampBytes];
  putStamp(h, t, count);
  std::string err;
  if (!file.writeAt(1, h, sizeof h, err)) return fail("Cannot write " + name() + ": " + err);
  lastUpdate = t;
  return true;
}

bool Table::Impl::writeEndMark() {
  const unsigned char e = kEofMark;
  std::string err;
  if (!file.writeAt(std::uint64_t(headerLen) + std::uint64_t(count) * recLen, &e, 1, err))
    return fail("Cannot write " + name() + ": " + err);
  return true;
}

// Does nothing while closed, read-only or inside a batch, which commits on its own. The records go
// out first, then the end mark, then the header; each flag is cleared only after its step
// succeeds, so the next flush repeats whatever failed.
bool Table::Impl::flush() {
  if (!open || readOnly || batch) return true;
  // Every changed record leaves changed set until the header is written.
  if (changed || countChanged) {
    // Taken before countChanged is cleared inside the write.
    const bool grew = countChanged;
    const bool ok = writeOut([this] {
      if (!writeChunks()) return false;
      if (countChanged) {
        if (!writeEndMark()) return false;
        countChanged = false;
      }
      if (changed) {
        if (!writeHeader()) return false;
        changed = false;
      }
      return true;
    });
    if (!ok) return false;
    if (grew) savedSize = known.size;
  }
  savedCount = count;
  return true;
}

// Forgets every unwritten change. The cache is emptied and the count returns to the last saved
// one; a current record beyond that count moves to the end-of-file position.
void Table::Impl::dropChanges() {
  chunks.clear();
  spare.clear();
  cached = 0;
  count = savedCount;
  changed = countChanged = false;
  if (rec > count) rec = count + 1;
  pos = kNoPos;
  if (order) buildOrder();
}

// Inside a batch this is cancelBatch. Otherwise the changes are dropped, and a file that grew past
// savedSize is cut back to it; a file found shorter than that is left alone. The lambda reports
// success whatever happens.
void Table::Impl::revert() {
  if (!open) return;
  if (batch) return cancelBatch();
  dropChanges();
  if (readOnly) return;
  // What another program made of the file is left to it.
  writeOut([this] {
    std::string err;
    const std::uint64_t size = known.size;
    if (size >= savedSize && (size == savedSize || file.truncate(savedSize, err))) {
      // A record cut short may have begun over the end mark.
      const std::uint64_t end = std::uint64_t(headerLen) + std::uint64_t(count) * recLen;
      if (savedSize == end + 1) {
        const unsigned char e = kEofMark;
        file.writeAt(end, &e, 1, err);
      }
    }
    return true;
  });
}

// Once a difference is seen, foreign stays set, and every later check fails without looking at the
// file again.
bool Table::Impl::unchanged() {
  const char* changedText =
      " was changed by another program since it was read; nothing was written";
  if (foreign) return fail(name() + changedText);
  OsFile::State now;
  std::string err;
  if (!file.state(now, err)) return fail("Cannot write " + name() + ": " + err);
  if (now == known) return true;
  foreign = true;
  return fail(name() + changedText);
}

void Table::Impl::noteState() {
  std::string err;
  file.state(known, err);
}

bool Table::Impl::canWrite() {
  if (!open) return fail("No table is open");
  if (readOnly) return fail(name() + " is read-only");
  return true;
}

// Needs a writable table, a field number from 1 to the field count, a current record, and
// readable() to accept that record.
bool Table::Impl::canWriteField(int p) {
  if (!canWrite()) return false;
  if (p < 1 || p > int(fields.size())) return fail("No field number " + std::to_string(p));
  if (rec < 1 || rec > count) return fail("No current record (end of file)");
  return readable(rec);
}

// Cuts the text to the field width and pads it with blanks: width 5 and "42" give "   42"
// right-aligned or "42   " left-aligned.
void Table::Impl::putRaw(int p, std::string_view v, bool alignRight) {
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

bool Table::Impl::putNumber(int p, double v) {
  const Field& f = fields[std::size_t(p - 1)];
  char buf[400];
  const std::size_t n = formatNumber(v, f.width, f.decimals, buf, sizeof buf);
  // A number that does not fit still overwrites the field, with asterisks, and the call reports
  // failure.
  if (n == 0) {
    putRaw(p, std::string(std::size_t(f.width), '*'));
    return fail("The number does not fit field " + f.name);
  }
  putRaw(p, std::string_view(buf, n), true);
  return true;
}

}  // namespace kovrin::dbf
