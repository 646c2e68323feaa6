/*
 * Implements the public Table and Record on top of Table::Impl: opening, moving between records,
 * typed field writes, deletion flags, pack, copy, index and filter settings, and the creation of
 * empty tables. Writes land in the cached chunks and reach the file through flush() or close(),
 * or, inside a batch, all at once in commitBatch. A commit writes an undo journal, then the header
 * stamp, the changed record runs and any end mark; it then syncs the file and removes the journal.
 * A failure along the way puts the old bytes back from the journal, at once or when the table is
 * next opened. Most Table methods forward to Impl, which reports failures through its error text.
 */
#include "dbf/dbf.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>

#include "dbf/codec.h"
#include "dbf/format.h"
#include "dbf/journal.h"
#include "dbf/osfile.h"
#include "dbf/table.h"
#include "dbf/values.h"

namespace kovrin::dbf {

namespace fs = std::filesystem;
using namespace detail;

// --- batches, flags, pack and copy ---

bool Table::Impl::beginBatch() {
  // Needs a writable table opened exclusively. Pending changes are flushed first, so the batch
  // begins from what the file holds, and a second call while a batch is open does nothing.
  if (!canWrite()) return false;
  if (share != Share::Exclusive) return fail(name() + " must be opened exclusively");
  if (batch) return true;
  if (!flush()) return false;
  batch = true;
  return true;
}

// Drops every change made since beginBatch, because dropChanges returns to the last saved count
// and empties the cache.
void Table::Impl::cancelBatch() {
  if (!batch) return;
  batch = false;
  batchError.clear();
  dropChanges();
}

bool Table::Impl::commitBatch() {
  if (!batch) return true;
  // A read that failed during the batch leaves its changes incomplete, so all of them are thrown
  // away.
  if (!batchError.empty()) {
    const std::string why = batchError;
    cancelBatch();
    return fail(why + "; " + name() + " is left as it was");
  }
  // If another program changed the file since it was read, the batch is cancelled rather than
  // written over that change.
  if (!unchanged()) {
    cancelBatch();
    return false;
  }
  std::string err;
  const std::uint64_t oldSize = known.size;
  const Date t = Date::today();
  unsigned char h7[kStampBytes];
  putStamp(h7, t, count);
  const std::uint64_t end = std::uint64_t(headerLen) + std::uint64_t(count) * recLen;
  // A changed count needs an end mark after the last record. For example, headerLen 97, recLen 20
  // and count 10 put the mark at 297 and make the file 298 bytes long; otherwise the size stays as
  // it was.
  const std::uint64_t newSize = countChanged ? end + 1 : oldSize;
  std::vector<Piece> puts;
  puts.push_back({1, reinterpret_cast<const char*>(h7), sizeof h7});
  for (const auto& ch : chunks) {
    if (!ch || !ch->dirty()) continue;
    const std::uint32_t lo = ch->first + ch->dlo;
    // Slots past the count, which remain in a chunk after pack shortens the table, are not
    // written.
    const std::uint32_t hi = std::min(ch->first + ch->dhi, count);
    if (hi > lo)
      puts.push_back({std::uint64_t(headerLen) + std::uint64_t(lo) * recLen,
                      ch->data.get() + std::size_t(ch->dlo) * recLen,
                      std::size_t(hi - lo) * recLen});
  }
  const char e = char(kEofMark);
  // e lives until the function returns, so the piece may point at it.
  if (countChanged) puts.push_back({end, &e, 1});

  const fs::path jp = journal;
  // The journal is written before any byte of the table, so an interrupted commit can be undone
  // from it.
  if (!writeJournal(file, jp, puts, oldSize, newSize, err)) {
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
  // Only a commit that shrinks the table, as pack does, cuts the file.
  if (ok && newSize < oldSize) ok = file.truncate(newSize, err);
  if (ok) ok = file.sync(err);
  if (ok) commitStep("written");
  std::string why;
  // The commit counts as done only once the journal is gone; failing to remove it is handled like
  // a failed write.
  if (ok && !OsFile::remove(jp, Role::Journal, why)) {
    ok = false;
    err = "cannot remove the undo journal " + pathText(jp) + ": " + why;
  }
  if (!ok) {
    // Back to the old records from the journal, at once if we can.
    std::string again;
    // After a successful rollback, the journal is removed, or disarmed when removal fails, and the
    // batch's changes are dropped from memory.
    if (rollBack(file, jp, false, again) == Undo::Done) {
      std::string left;
      if (OsFile::remove(jp, Role::Journal, left) || disarmJournal(jp, left)) {
        cancelBatch();
        noteState();
        std::string ignored;
        OsFile::syncFolder(jp.parent_path(), ignored);
        return fail("Cannot write " + name() + ": " + err + "; it is left as it was");
      }
      again = "its undo journal " + pathText(jp) + " can be neither removed nor emptied: " + left;
    }
    const std::string n = name();
    // The table is closed, with its name kept for the message; the file is put back from the
    // journal when it is next opened.
    reset();
    return fail("Cannot write " + n + ": " + err + "; nor could it be put back (" + again +
                "): it is put back from " + pathText(jp) + " when it is next opened");
  }
  // Until the journal's removal is on the disk, a power loss may yet bring
  // it back and with it the old records.
  if (!OsFile::syncFolder(jp.parent_path(), why)) {
    // The changes are in the file, so memory is brought in line with it even though the call
    // reports failure.
    markCommitted(t, newSize);
    return fail("Cannot write " + name() + ": the changes are in it, but " + why +
                ", so a power loss may yet put back the records from before them");
  }
  commitStep("done");
  markCommitted(t, newSize);
  return true;
}

// Clears every chunk's changed range and the change flags, and makes the count, size and file
// state just written the saved ones, so later flushes and reverts start from them.
void Table::Impl::markCommitted(const Date& t, std::uint64_t newSize) {
  batch = false;
  batchError.clear();
  for (auto& ch : chunks)
    if (ch) ch->dlo = UINT32_MAX, ch->dhi = 0;
  changed = countChanged = false;
  lastUpdate = t;
  savedCount = count;
  savedSize = newSize;
  noteState();
}

// Lists, in ascending order, the numbers of records carrying the deletion flag. The list is empty
// when the table is closed or has no records; the result is nullopt when the file cannot be read.
std::optional<std::vector<std::uint32_t>> Table::Impl::flagged() {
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
    // Each chunk in the piece comes from the cache when cached; otherwise it comes from a single
    // read of the whole piece, made at most once.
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

// Compacts the records in memory inside a batch. That batch is pack's own unless the caller
// already opened one, and then committing is left to the caller.
bool Table::Impl::pack() {
  if (!canWrite()) return false;
  if (share != Share::Exclusive) return fail("Pack needs " + name() + " opened exclusively");
  const bool own = !batch;
  if (own && !beginBatch()) return false;
  // Everything in memory, then the kept records move towards the start.
  const std::uint32_t nChunks = (count + perChunk - 1) / perChunk;
  // Every chunk is loaded before anything moves, so a failed load leaves the table untouched.
  for (std::uint32_t c = 0; c < nChunks; ++c)
    if (!loadChunk(c)) {
      const std::string why = error;
      if (own) cancelBatch();
      return fail(why + "; " + name() + " is left as it was");
    }
  std::uint32_t w = 0;
  // w never passes r, so a record only moves to an earlier slot whose record was already read.
  // With records 1 to 4 and record 2 flagged, 3 moves to 2 and 4 moves to 3, and the count becomes
  // 3.
  for (std::uint32_t r = 1; r <= count; ++r) {
    const char* src = bytes(r);
    if (*src == '*') continue;
    ++w;
    if (w != r) std::memmove(bytesForWrite(w), src, recLen);
  }
  if (w != count) {
    count = w;
    changed = countChanged = true;
    // Chunks wholly past the new count are dropped, and their bytes are taken off the cache total.
    const std::size_t keep = (count + perChunk - 1) / perChunk;
    for (std::size_t i = keep; i < chunks.size(); ++i)
      if (chunks[i]) cached -= chunkBytes();
    if (chunks.size() > keep) chunks.resize(keep);
  }
  if (own && !commitBatch()) return false;
  // The order is rebuilt for the shorter table, and the position goes back to the top.
  if (order) buildOrder();
  goTop();
  return true;
}

// Writes the records that visibleRecNos lists, in its order, to a new file. That file gets a fresh
// header counting those records and a closing end mark, and is written in pieces of about 1 MiB.
// On any failure the partial file is removed.
bool Table::Impl::copyTo(const fs::path& dest) {
  if (!open) return fail("No table is open");
  std::error_code ec;
  // Copying onto the table itself is refused.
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
  if (!out.createReplacing(dest, err)) {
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
    // A rise in readFailures means bytes() could not read the record, so the copy stops with the
    // table's error.
    if (readFailures != failures) return err = error, failed();
    buf.insert(buf.end(), b, b + recLen);
    if (buf.size() >= limit) {
      if (!out.writeAt(at, buf.data(), buf.size(), err)) return failed();
      at += buf.size();
      buf.clear();
    }
  }
  // The end mark goes out with the last buffer, which may hold no records.
  buf.push_back(char(kEofMark));
  if (!out.writeAt(at, buf.data(), buf.size(), err)) return failed();
  out.close();
  setPos(seqSize());
  return true;
}

// --- Record ---

bool Record::deleted() const {
  // With no record bytes, as when the table is closed, the record counts as not deleted.
  return m_bytes && m_bytes[0] == '*';
}

// Returns the field's raw bytes, blanks included. An unknown position or a missing record gives an
// empty view.
std::string_view Record::field(int pos) const {
  const Table::Impl& t = *m_table->m;
  if (!m_bytes || pos < 1 || pos > int(t.fields.size())) return {};
  return std::string_view(m_bytes + t.offsets[std::size_t(pos - 1)],
                          std::size_t(t.fields[std::size_t(pos - 1)].width));
}

std::string_view Record::field(std::string_view name) const {
  return field(m_table->fieldPos(name));
}

// An unknown position gives an empty text value.
Value Record::value(int pos) const {
  const Table::Impl& t = *m_table->m;
  if (pos < 1 || pos > int(t.fields.size())) return std::string();
  return valueOf(t.fields[std::size_t(pos - 1)], field(pos));
}

// --- Table ---

Table::Table() : m(std::make_unique<Impl>()) {
  // Impl keeps a pointer back to its Table, and each move below points it at the new owner.
  m->owner = this;
}

Table::~Table() {
  if (m) close();
}

// The moved-from Table gets a fresh, closed Impl, so it stays usable.
Table::Table(Table&& o) noexcept : m(std::move(o.m)) {
  if (m) m->owner = this;
  o.m = std::make_unique<Impl>();
  o.m->owner = &o;
}

// This table is closed first; the swap then hands its closed Impl to o.
Table& Table::operator=(Table&& o) noexcept {
  if (this != &o) {
    close();
    std::swap(m, o.m);
    m->owner = this;
    o.m->owner = &o;
  }
  return *this;
}

bool Table::open(const fs::path& file, Share share, std::string_view alias) {
  close();
  Impl& t = *m;
  t.error.clear();
  const std::string shown = pathText(file);
  // Without an alias, the upper-cased file stem is used. An alias already held by another open
  // Table is refused.
  std::string al = alias.empty() ? upper(pathText(file.stem())) : std::string(alias);
  if (const Table* other = byAlias(al); other && other != this)
    return t.fail("The alias " + al + " is already in use");

  std::string err, notice;
  bool keepReadOnly = false;
  // A journal left beside the file is settled before the file itself is opened. Settling may also
  // ask for the table to stay read-only, or leave a notice to report.
  if (!settleJournal(file, err, notice, keepReadOnly))
    return t.fail("Cannot open " + shown + ": " + err);
  OsFile f;
  // Exclusive sharing takes an exclusive lock; any other share takes a shared one.
  const OsFile::Lock lock =
      share == Share::Exclusive ? OsFile::Lock::Exclusive : OsFile::Lock::Shared;
  if (!f.openExisting(file, lock, err)) return t.fail("Cannot open " + shown + ": " + err);
  auto bad = [&](const std::string& why) {
    return t.fail(shown + " is not a readable dBase table: " + why);
  };
  OsFile::State state;
  if (!f.state(state, err)) return t.fail("Cannot open " + shown + ": " + err);
  const std::uint64_t size = state.size;
  Header hd;
  const auto read = [&f](std::uint64_t off, void* buf, std::size_t n, std::string& why) {
    std::size_t got = 0;
    if (!f.readAt(off, buf, n, got, why)) return false;
    if (got != n) why = "short read";
    return got == n;
  };
  std::string why;
  switch (readHeader(read, size, hd, why)) {
    case HeaderRead::ReadFailed:
      return t.fail("Cannot read " + shown + ": " + why);
    case HeaderRead::Bad:
      return bad(why);
    case HeaderRead::Ok:
      break;
  }
  std::vector<Field> fields = std::move(hd.fields);
  std::vector<std::uint32_t> offsets = std::move(hd.offsets);
  const std::uint32_t hdrCount = hd.count, headerLen = hd.headerLen, recLen = hd.recLen;

  // Memo texts are read from a dBase III memo file only.
  if (std::any_of(fields.begin(), fields.end(), [](const Field& fd) { return fd.type == 'M'; })) {
    if (!dbase3(hd.version)) {
      char v[8];
      std::snprintf(v, sizeof v, "0x%02X", hd.version);
      t.memoProblem =
          shown + " (version " + v + ") keeps its memo texts in a form this program does not read";
    } else {
      t.memoPath = memoFileOf(file);
      t.memoFile.setRole(Role::Memo);
      if (!t.memoFile.openExisting(t.memoPath, lock, err))
        t.memoProblem = "Cannot open the memo file " + pathText(t.memoPath) + ": " + err;
    }
  }

  t.file = std::move(f);
  t.path = file;
  t.journal = journalPath(file);
  t.savedSize = size;
  t.known = state;
  t.alias = std::move(al);
  t.share = share;
  // The table is read-only when the file could not be opened for writing or when journal settling
  // asked for it.
  t.readOnly = !t.file.writable() || keepReadOnly;
  t.langDriver = hd.langDriver;
  t.lastUpdate = hd.lastUpdate;
  t.headerLen = headerLen;
  t.recLen = recLen;
  // A count beyond what the file holds: read what is there.
  const std::uint64_t avail = (size - headerLen) / recLen;
  t.count = std::uint32_t(std::min<std::uint64_t>(hdrCount, avail));
  t.headerCount = hdrCount;
  t.fields = std::move(fields);
  t.offsets = std::move(offsets);
  t.blank.assign(recLen, ' ');
  t.savedCount = t.count;
  // Records per cache chunk: at least one, even when a record is larger than kChunkBytes.
  t.perChunk = std::max<std::uint32_t>(1, std::uint32_t(kChunkBytes / recLen));
  t.open = true;
  // The open succeeds, but the notice is left in error() for the caller.
  if (!notice.empty()) t.error = shown + ": " + notice;
  if (share == Share::Exclusive && !t.readOnly) {
    // Held alone: what an earlier version's killed rewrite left is stale.
    fs::path old = file;
    old.replace_filename("." + pathText(file.filename()) + ".kovrin-new");
    std::error_code ec;
    fs::remove(old, ec);
  }
  t.goTop();
  return true;
}

bool Table::close() {
  Impl& t = *m;
  if (!t.open) return true;
  // The table is closed even when the flush fails, and its unwritten changes are lost. The flush's
  // error stays readable through error().
  const bool ok = t.flush();
  std::string err = t.error;
  t.reset();
  if (!ok) t.error = std::move(err);
  return ok;
}

bool Table::flush() {
  return m->flush();
}
bool Table::fileUnchanged() {
  return m->open && m->unchanged();
}
void Table::setCacheLimit(std::size_t bytes) {
  m->cacheLimit = bytes;
}
bool Table::isOpen() const {
  return m->open;
}
bool Table::readOnly() const {
  return m->readOnly;
}
Share Table::share() const {
  return m->share;
}
const std::string& Table::alias() const {
  return m->alias;
}
const fs::path& Table::path() const {
  return m->path;
}
const std::string& Table::error() const {
  return m->error;
}
const std::vector<Field>& Table::fields() const {
  return m->fields;
}
int Table::fieldCount() const {
  return int(m->fields.size());
}

// The match ignores case. Positions are 1-based, and 0 means no such field.
int Table::fieldPos(std::string_view name) const {
  for (std::size_t i = 0; i < m->fields.size(); ++i)
    if (iequal(m->fields[i].name, name)) return int(i + 1);
  return 0;
}

std::uint32_t Table::recCount() const {
  return m->count;
}
std::uint32_t Table::headerRecCount() const {
  return m->headerCount;
}
Date Table::lastUpdate() const {
  return m->lastUpdate;
}
int Table::recordLength() const {
  return int(m->recLen);
}

// A number outside 1 to count leaves the table at end of file (count + 1) and returns false.
// Either way bof is cleared and pos is reset to kNoPos.
bool Table::goTo(std::uint32_t recNo) {
  Impl& t = *m;
  if (!t.open) return false;
  t.bof = false;
  t.pos = kNoPos;
  if (recNo < 1 || recNo > t.count) {
    t.rec = t.count + 1;
    return false;
  }
  t.rec = recNo;
  return true;
}

void Table::goTop() {
  m->goTop();
}
void Table::goBottom() {
  m->goBottom();
}
void Table::skip(long n) {
  m->skip(n);
}
bool Table::eof() const {
  // A closed table counts as being at end of file.
  return !m->open || m->rec > m->count;
}
bool Table::bof() const {
  return !m->open || m->bof;
}
std::uint32_t Table::recNo() const {
  return m->open ? m->rec : 0;
}

Record Table::record() const {
  if (!m->open) return Record(this, nullptr, 0);
  return Record(this, m->bytes(m->rec), m->rec);
}

std::string Table::fieldGet(int pos) const {
  return std::string(record().field(pos));
}
std::string Table::fieldGet(std::string_view name) const {
  return std::string(record().field(name));
}
Value Table::value(int pos) const {
  return record().value(pos);
}
Value Table::value(std::string_view name) const {
  return record().value(fieldPos(name));
}

// Checks and writes the text according to the field type; putRaw cuts off whatever is wider than
// the field.
bool Table::fieldPut(int pos, std::string_view text) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  const Field& f = t.fields[std::size_t(pos - 1)];
  switch (f.type) {
    case 'N':
    case 'F': {
      // Blank text blanks the field.
      if (allBlank(text)) return t.putRaw(pos, {}), true;
      // By its digits: a double would lose the digits past its 17th, and a
      // number too long for one would read as 0.
      std::string b;
      const bool fits = numberField(text, f.width, f.decimals, b);
      t.putRaw(pos, b);
      // Whatever numberField produced is written even when it reports a misfit, and the call then
      // fails.
      if (!fits) return t.fail(numberTooWide(f, text));
      return true;
    }
    case 'D':
      if (allBlank(text)) return t.putRaw(pos, {}), true;
      // Eight digits are required, but unlike putDate this does not check that they form a
      // plausible date.
      if (text.size() != 8 || !std::all_of(text.begin(), text.end(), isDigit))
        return t.fail("Not a date (YYYYMMDD) for field " + f.name + ": " + std::string(text));
      t.putRaw(pos, text);
      return true;
    case 'L': {
      // T and Y in either case become T, and F and N become F. A blank or ? stays as it is, and
      // empty text counts as a blank.
      const char c = text.empty() ? ' ' : text[0];
      char s;
      if (c == 'T' || c == 't' || c == 'Y' || c == 'y')
        s = 'T';
      else if (c == 'F' || c == 'f' || c == 'N' || c == 'n')
        s = 'F';
      else if (c == ' ' || c == '?')
        s = c;
      else
        return t.fail("Not a logical value for field " + f.name + ": " + std::string(text));
      t.putRaw(pos, std::string_view(&s, 1));
      return true;
    }
    default:
      t.putRaw(pos, text);
      return true;
  }
}

bool Table::fieldPut(std::string_view name, std::string_view text) {
  const int p = fieldPos(name);
  // An unknown name fails here only on an open table; on a closed one, fieldPut(0) fails with "No
  // table is open".
  if (p == 0 && m->open) return m->fail("No field named " + std::string(name));
  return fieldPut(p, text);
}

bool Table::putNumber(int pos, double v) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  const Field& f = t.fields[std::size_t(pos - 1)];
  if (f.type != 'N' && f.type != 'F') return t.fail("Field " + f.name + " is not numeric");
  return t.putNumber(pos, v);
}

bool Table::putDate(int pos, const Date& d) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  const Field& f = t.fields[std::size_t(pos - 1)];
  if (f.type != 'D') return t.fail("Field " + f.name + " is not a date");
  // An empty date skips the plausibility check.
  if (!d.empty() && !plausibleDate(d)) return t.fail("Not a date for field " + f.name);
  t.putRaw(pos, d.ymd());
  return true;
}

bool Table::putLogical(int pos, bool v) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  const Field& f = t.fields[std::size_t(pos - 1)];
  if (f.type != 'L') return t.fail("Field " + f.name + " is not logical");
  t.putRaw(pos, v ? "T" : "F");
  return true;
}

// Dispatches on the variant's alternative; anything that is not a text, number or date is taken as
// bool.
bool Table::putValue(int pos, const Value& v) {
  if (const auto* s = std::get_if<std::string>(&v)) return fieldPut(pos, *s);
  if (const auto* d = std::get_if<double>(&v)) return putNumber(pos, *d);
  if (const auto* dt = std::get_if<Date>(&v)) return putDate(pos, *dt);
  return putLogical(pos, std::get<bool>(v));
}

bool Table::putBlank(int pos) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  t.putRaw(pos, {});
  return true;
}

bool Table::append() {
  Impl& t = *m;
  if (!t.canWrite()) return false;
  // UINT32_MAX is the highest record number the count can hold.
  if (t.count == UINT32_MAX) return t.fail(t.name() + " is full");
  const std::uint32_t r = t.count + 1;
  // A chunk that appending has filled goes out now, in small steps, rather
  // than with the whole cache at once. A write that fails here is tried
  // again, and reported, where the table is written back.
  const std::uint32_t c = (r - 1) / t.perChunk;
  // For example, with perChunk 100, appending record 201 comes right after chunk 1 is full, so
  // that chunk is written now if it holds changes. The table's error text is restored afterwards,
  // so a failure here goes unreported at this point.
  if (!t.batch && c > 0 && (r - 1) % t.perChunk == 0 && c - 1 < t.chunks.size() &&
      t.chunks[c - 1] && t.chunks[c - 1]->dirty()) {
    const std::string kept = t.error;
    std::string err;
    t.writeOut([&] { return t.writeChunk(*t.chunks[c - 1], err); });
    t.error = kept;
  }
  // The new record's chunk may hold records of the file already.
  if (!t.loadChunk(c)) return false;
  t.count = r;
  // The new record starts as all blanks, its deletion flag included.
  std::memcpy(t.bytesForWrite(r), t.blank.data(), t.recLen);
  t.countChanged = true;
  t.rec = r;
  t.pos = kNoPos;
  t.bof = false;
  t.keyChanged(r);
  return true;
}

bool Table::deleted() const {
  return record().deleted();
}

bool Table::deleteRecord() {
  Impl& t = *m;
  if (!t.canWrite()) return false;
  if (t.rec < 1 || t.rec > t.count) return t.fail("No current record (end of file)");
  if (!t.readable(t.rec)) return false;
  // The flag is set in the cached record; flush or commitBatch carries it to the file.
  t.bytesForWrite(t.rec)[0] = '*';
  return true;
}

bool Table::recall() {
  Impl& t = *m;
  if (!t.canWrite()) return false;
  if (t.rec < 1 || t.rec > t.count) return t.fail("No current record (end of file)");
  if (!t.readable(t.rec)) return false;
  // Clears the flag the same way.
  t.bytesForWrite(t.rec)[0] = ' ';
  return true;
}

bool Table::pack() {
  return m->pack();
}

bool Table::beginBatch() {
  return m->beginBatch();
}
bool Table::commitBatch() {
  return m->commitBatch();
}
void Table::cancelBatch() {
  m->cancelBatch();
}
bool Table::inBatch() const {
  return m->batch;
}

bool Table::memo(int pos, std::string& text) const {
  return m->readMemo(pos, text);
}
bool Table::putMemo(int pos, std::string_view text) {
  return m->writeMemo(pos, text);
}
const std::string& Table::memoProblem() const {
  return m->memoProblem;
}
void Table::revert() {
  m->revert();
}
std::optional<std::vector<std::uint32_t>> Table::flaggedRecNos() const {
  return m->flagged();
}

// For example, /data/log.dbf gives /data/.log.dbf.kovrin-journal, built from the path that
// resolved() returns.
fs::path Table::journalPath(const fs::path& table) {
  fs::path real = resolved(table);
  real.replace_filename("." + pathText(real.filename()) + ".kovrin-journal");
  return real;
}

bool Table::fieldPutRaw(int pos, std::string_view bytes) {
  Impl& t = *m;
  if (!t.canWriteField(pos)) return false;
  t.putRaw(pos, bytes);
  return true;
}

bool Table::createIndex(const fs::path& indexFile, std::string_view tag, const KeyFunction& key,
                        bool descending) {
  // The key-function form passes field position 0 and the field form passes no function, so
  // exactly one of the two is given.
  if (!key) return m->fail("No key for the index");
  return m->createIndex(indexFile, tag, key, 0, descending);
}

bool Table::createIndex(const fs::path& indexFile, std::string_view tag, std::string_view fieldName,
                        bool descending) {
  if (!m->open) return m->fail("No table is open");
  const int p = fieldPos(fieldName);
  if (p == 0) return m->fail("No field named " + std::string(fieldName));
  return m->createIndex(indexFile, tag, nullptr, p, descending);
}

void Table::clearOrder() {
  // Back to record order.
  m->order.reset();
  m->pos = kNoPos;
}

bool Table::hasOrder() const {
  return m->order != nullptr;
}

const std::string& Table::orderTag() const {
  static const std::string none;
  return m->order ? m->order->tag : none;
}

bool Table::orderDescending() const {
  return m->order && m->order->desc;
}

std::uint32_t Table::keyCount() const {
  // Refreshes first; without an order, every record counts.
  m->refresh();
  return m->order ? std::uint32_t(m->order->seq.size()) : m->count;
}

std::uint32_t Table::keyNo() const {
  Impl& t = *m;
  if (!t.open || t.rec < 1 || t.rec > t.count) return 0;
  t.refresh();
  // The current record's 1-based position in the present order; 0 at end of file or when closed.
  return std::uint32_t(t.curPos() + 1);
}

bool Table::seek(std::string_view key) {
  return m->seek(key);
}
bool Table::found() const {
  return m->found;
}
void Table::setFilter(Condition filter) {
  m->filter = std::move(filter);
}
void Table::clearFilter() {
  m->filter = nullptr;
}
bool Table::hasFilter() const {
  return bool(m->filter);
}
void Table::setHideDeleted(bool on) {
  m->hideDeleted = on;
}
bool Table::hideDeleted() const {
  return m->hideDeleted;
}

std::uint32_t Table::evaluate(const Action& action, const Condition& cond) {
  Impl& t = *m;
  if (!t.open) return 0;
  // Works from a snapshot of the visible records. Because the action may change the table, each
  // one is checked again before it is visited.
  const std::vector<std::uint32_t> list = t.visibleRecNos();
  std::uint32_t n = 0;
  for (std::uint32_t r : list) {
    if (r > t.count || !t.visible(r)) continue;
    goTo(r);
    if (cond && !cond(record())) continue;
    if (action) action(*this);
    ++n;
  }
  t.bof = false;
  // The position is then set to seqSize(), as copyTo also does, rather than left on the last
  // record visited.
  t.setPos(t.seqSize());
  return n;
}

std::vector<std::uint32_t> Table::visibleRecNos() const {
  return m->visibleRecNos();
}
bool Table::copyTo(const fs::path& file) {
  return m->copyTo(file);
}

// --- create ---

std::string checkFields(const std::vector<Field>& fields) {
  if (fields.empty()) return "A table needs at least one field";
  if (fields.size() > std::size_t(kMaxFields))
    return "A table holds at most " + std::to_string(kMaxFields) + " fields";
  // One byte for the deletion flag.
  int recLen = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const Field& f = fields[i];
    const std::string label = "Field " + std::to_string(i + 1) + " (" + f.name + ")";
    if (f.name.empty() || f.name.size() > 10) return label + ": a name has 1 to 10 characters";
    const char c0 = upperByte(f.name[0]);
    if (c0 < 'A' || c0 > 'Z') return label + ": a name begins with a letter";
    for (char c : f.name) {
      const char u = upperByte(c);
      if (!((u >= 'A' && u <= 'Z') || isDigit(u) || u == '_'))
        return label + ": a name holds letters, digits and _ only";
    }
    for (std::size_t j = 0; j < i; ++j)
      if (iequal(fields[j].name, f.name)) return label + ": the name is used twice";
    switch (f.type) {
      case 'C':
        if (f.width < 1 || f.width > kMaxCharWidth || f.decimals != 0)
          return label + ": text fields have a width of 1 to " + std::to_string(kMaxCharWidth);
        break;
      case 'N':
        // With decimals, a digit and the point must also fit, so width 5 allows up to 3 decimals;
        // 15 is the limit in any case.
        if (f.width < 1 || f.width > kMaxNumWidth || f.decimals < 0 ||
            (f.decimals > 0 && f.decimals > f.width - 2) || f.decimals > 15)
          return label + ": impossible numeric width " + std::to_string(f.width) + "," +
                 std::to_string(f.decimals);
        break;
      case 'D':
        if (f.width != 8 || f.decimals != 0) return label + ": date fields have width 8";
        break;
      case 'L':
        if (f.width != 1 || f.decimals != 0) return label + ": logical fields have width 1";
        break;
      default:
        return label + ": the type must be C, N, D or L";
    }
    recLen += f.width;
  }
  if (recLen > kMaxRecordLength)
    return "The record length " + std::to_string(recLen) + " is over " +
           std::to_string(kMaxRecordLength);
  return {};
}

// Writes a table with the checked fields, their names upper-cased, and no records: the header,
// then the end mark. An existing file at the path is truncated, and error, when given, is cleared
// on success.
bool create(const fs::path& file, const std::vector<Field>& fields, std::string* error) {
  auto fail = [&](std::string text) {
    if (error) *error = std::move(text);
    return false;
  };
  const std::string why = checkFields(fields);
  if (!why.empty()) return fail("Cannot create " + pathText(file) + ": " + why);
  std::vector<Field> fs2 = fields;
  for (Field& f : fs2) f.name = upper(f.name);
  std::vector<unsigned char> h = makeHeader(fs2, 0x01, 0);  // code page 437
  h.push_back(kEofMark);
  OsFile f;
  std::string err;
  if (!f.createTruncate(file, err)) return fail("Cannot create " + pathText(file) + ": " + err);
  dropJournal(file);
  if (!f.writeAt(0, h.data(), h.size(), err))
    return fail("Cannot create " + pathText(file) + ": " + err);
  f.close();
  if (error) error->clear();
  return true;
}

}  // namespace kovrin::dbf
