#include "dbf/journal.h"

#include <algorithm>
#include <cstring>
#include <system_error>

#include "dbf/codec.h"
#include "dbf/dbf.h"

namespace kovrin::dbf::detail {

namespace fs = std::filesystem;

namespace {

test_hooks::CommitHook g_commitHook = nullptr;

// The undo journal: a head of 64 bytes (magic, a flag set once the journal
// is complete, the table's old and new sizes, the number of entries, their
// checksum and length), then the entries, each with its offset and length in
// the table. An entry inside the old size holds a hash of the new bytes of
// each block of kJournalBlock there (blocks aligned in the file, so a write
// cut short at a page still leaves whole blocks; none for the part a shorter
// table cuts off), then the table's old bytes there. An entry past the old
// size holds the new bytes the commit puts there. The hashes and new bytes
// tie the journal to the table it was written for.
constexpr char kJournalMagic[8] = {'K', 'V', 'R', 'N', 'J', 'R', 'N', '2'};
constexpr std::size_t kJournalHead = 64;
constexpr std::size_t kJournalPiece = 1024 * 1024;
constexpr std::uint64_t kJournalBlock = 512;

// What a journal's head says. Its making leaves, until it is complete, a
// head of the magic alone, or (a crash before its first sync, where the
// system keeps a file's length before its bytes) nothing but zeros; a shorter
// file is cut short before that. Any other head is damage.
enum class Head { Begun, Complete, Damaged };
Head headState(const unsigned char* h) {
  static const unsigned char zero[kJournalHead] = {};
  if (std::memcmp(h, zero, kJournalHead) == 0) return Head::Begun;
  if (std::memcmp(h, kJournalMagic, sizeof kJournalMagic) != 0) return Head::Damaged;
  const std::size_t m = sizeof kJournalMagic;
  if (h[m] == 0 && std::memcmp(h + m + 1, zero, kJournalHead - m - 1) == 0) return Head::Begun;
  // The flag, seven bytes unused, the five numbers, eight bytes unused.
  if (h[m] == 1 && std::memcmp(h + m + 1, zero, 7) == 0 && std::memcmp(h + 56, zero, 8) == 0)
    return Head::Complete;
  return Head::Damaged;
}

// The blocks of [off, off + len): their count, and each one's end.
std::uint64_t journalBlocks(std::uint64_t off, std::uint64_t len) {
  return len == 0 ? 0 : (off + len - 1) / kJournalBlock - off / kJournalBlock + 1;
}
std::uint64_t blockEnd(std::uint64_t at, std::uint64_t end) {
  return std::min(end, (at / kJournalBlock + 1) * kJournalBlock);
}

}  // namespace

void commitStep(const char* step) {
  if (g_commitHook) g_commitHook(step);
}

// A file made anew has no commit to undo; a journal left beside the one it
// replaced would only be found stale at its next open.
void dropJournal(const fs::path& file) {
  std::string err;
  OsFile::remove(Table::journalPath(file), Role::Journal, err);
}

// A journal that could not be removed is emptied instead, so that it can
// never undo what is written after it; false when that failed too.
bool disarmJournal(const fs::path& jp, std::string& err) {
  OsFile j;
  j.setRole(Role::Journal);
  return j.openExisting(jp, OsFile::Lock::Exclusive, err) && j.writable() && j.truncate(0, err) &&
         j.sync(err);
}

// Puts the table back as the journal at jp recorded it. With check, only
// when the table is in a state that the commit or an earlier rollback of it
// passes through: its size between the old and the new one, each block the
// commit was to write holding its old bytes or its new ones, the part a
// shorter table cut off missing or put back from its start, and the part a
// longer one added missing or holding what the commit wrote from its start.
// Putting back never loses what the journal holds, so a rollback cut short
// is finished by the next one. The sizes are checked against the journal's
// own entries before anything is written.
Undo rollBack(OsFile& table, const fs::path& jp, bool check, std::string& err) {
  OsFile j;
  j.setRole(Role::Journal);
  if (!j.openExisting(jp, OsFile::Lock::Exclusive, err)) return Undo::Failed;
  std::uint64_t size = 0, cur = 0;
  if (!j.size(size, err) || !table.size(cur, err)) return Undo::Failed;
  unsigned char head[kJournalHead];
  std::size_t got = 0;
  auto damaged = [&] {
    if (err.empty()) err = "the undo journal is damaged";
    return Undo::Failed;
  };
  if (size < kJournalHead) return Undo::Untouched;
  if (!j.readAt(0, head, kJournalHead, got, err) || got != kJournalHead) return Undo::Failed;
  switch (headState(head)) {
    case Head::Begun:
      return Undo::Untouched;
    case Head::Damaged:
      return damaged();
    case Head::Complete:
      break;
  }
  const std::uint64_t oldSize = le64(head + 16), newSize = le64(head + 24),
                      entries = le64(head + 32), sum = le64(head + 40), area = le64(head + 48);
  if (area != size - kJournalHead) return damaged();
  const std::uint64_t lo = std::min(oldSize, newSize), hi = std::max(oldSize, newSize);
  std::vector<char> buf, now;
  std::vector<unsigned char> hashes;
  // Cut shorter than the commit ever left it: another program's table now.
  const bool gone = cur < lo;
  bool neither = cur > hi;
  bool shown = false;  // a block holds only what the commit wrote
  // First the whole journal is checked, then the table, then it is applied.
  for (const int pass : {0, 1, 2}) {
    if (pass == 1 && !check) continue;
    if (pass == 2 && check && (gone || neither)) return shown && !gone ? Undo::Mixed : Undo::Stale;
    std::uint64_t at = kJournalHead, n = 0, h = kFnvStart;
    std::uint64_t grownEnd = oldSize;  // the entries past the old size follow each other
    bool tail = false;
    while (at < size) {
      unsigned char eh[16];
      if (size - at < sizeof eh || !j.readAt(at, eh, sizeof eh, got, err) || got != sizeof eh)
        return damaged();
      const std::uint64_t off = le64(eh), len = le64(eh + 8);
      h = fnv(h, eh, sizeof eh);
      at += sizeof eh;
      if (off >= oldSize && len > 0) {
        // What the commit adds past the old end: checked, never written.
        if (off != grownEnd || len > newSize - std::min(newSize, off) || len > size - at)
          return damaged();
        grownEnd = off + len;
        for (std::uint64_t p = off; p < off + len;) {
          const std::size_t k = std::size_t(std::min<std::uint64_t>(off + len - p, kJournalPiece));
          buf.resize(k);
          if (!j.readAt(at, buf.data(), k, got, err) || got != k) return damaged();
          h = fnv(h, buf.data(), k);
          if (pass == 1 && p < cur) {
            const std::size_t want = std::size_t(std::min<std::uint64_t>(k, cur - p));
            now.resize(want);
            std::size_t have = 0;
            if (!table.readAt(p, now.data(), want, have, err)) return Undo::Failed;
            const bool same = have == want && std::memcmp(now.data(), buf.data(), want) == 0;
            neither = neither || !same;
            shown = shown || same;
          }
          at += k;
          p += k;
        }
        ++n;
        continue;
      }
      if (off > oldSize || len > oldSize - off) return damaged();
      if (off + len == oldSize && off == newSize && len > 0) tail = true;
      const std::uint64_t blocks = journalBlocks(off, len);
      if (blocks * 8 > size - at || len > size - at - blocks * 8) return damaged();
      hashes.resize(std::size_t(blocks * 8));
      if (!j.readAt(at, hashes.data(), hashes.size(), got, err) || got != hashes.size())
        return damaged();
      h = fnv(h, hashes.data(), hashes.size());
      at += hashes.size();
      std::size_t block = 0;
      for (std::uint64_t p = off; p < off + len;) {
        // Slices that end on a block's end, but for the entry's last.
        const std::uint64_t e =
            std::min(off + len, p / kJournalBlock * kJournalBlock + kJournalPiece);
        const std::size_t k = std::size_t(e - p);
        buf.resize(k);
        if (!j.readAt(at, buf.data(), k, got, err) || got != k) return damaged();
        h = fnv(h, buf.data(), k);
        if (pass == 1) {
          now.resize(k);
          std::size_t have = 0;
          if (!table.readAt(p, now.data(), k, have, err)) return Undo::Failed;
          for (std::uint64_t b = p; b < e; b = blockEnd(b, e), ++block) {
            const std::size_t i = std::size_t(b - p), m = std::size_t(blockEnd(b, e) - b);
            if (b >= newSize) {
              // Cut off by the commit: missing, or put back from its start
              // by a rollback that was cut short.
              const std::size_t there =
                  b >= cur ? 0 : std::size_t(std::min<std::uint64_t>(m, cur - b));
              const bool ok = there <= have - std::min(have, i) &&
                              std::memcmp(now.data() + i, buf.data() + i, there) == 0;
              neither = neither || !ok;
              shown = shown || (ok && there < m);
              continue;
            }
            const bool whole = i + m <= have;
            const bool isOld = whole && std::memcmp(now.data() + i, buf.data() + i, m) == 0;
            const bool isNew =
                whole && blockHash(now.data() + i, m) == le64(hashes.data() + 8 * block);
            neither = neither || !(isOld || isNew);
            shown = shown || (isNew && !isOld);
          }
        }
        if (pass == 2 && !table.writeAt(p, buf.data(), k, err)) return Undo::Failed;
        at += k;
        p = e;
      }
      ++n;
    }
    if (pass == 0 && (h != sum || n != entries)) return damaged();
    // The sizes must be the journal's own: a shorter table's cut-off part is
    // in it, and so is all that a longer one adds.
    if (pass == 0 && ((newSize < oldSize && !tail) || (newSize > oldSize && grownEnd != newSize)))
      return damaged();
  }
  if (!table.truncate(oldSize, err) || !table.sync(err)) return Undo::Failed;
  return Undo::Done;
}

namespace {

// The journal's bytes into j, made new at jp; complete once on the disk.
bool fillJournal(OsFile& file, OsFile& j, const fs::path& jp, const std::vector<Piece>& puts,
                 std::uint64_t oldSize, std::uint64_t newSize, std::string& err) {
  unsigned char head[kJournalHead] = {};
  std::memcpy(head, kJournalMagic, sizeof kJournalMagic);
  if (!j.writeAt(0, head, sizeof head, err)) return false;
  std::uint64_t at = kJournalHead, n = 0, sum = kFnvStart;
  std::vector<char> buf;
  std::vector<unsigned char> hashes;
  auto put = [&](const void* data, std::size_t k) {
    if (!j.writeAt(at, data, k, err)) return false;
    sum = fnv(sum, data, k);
    at += k;
    return true;
  };
  auto head16 = [&](std::uint64_t off, std::uint64_t len) {
    unsigned char eh[16];
    put64(eh, off);
    put64(eh + 8, len);
    return put(eh, sizeof eh);
  };
  // New bytes: nullptr for a piece cut off (nothing is there then).
  auto entry = [&](std::uint64_t off, std::uint64_t len, const char* fresh) {
    hashes.assign(std::size_t(journalBlocks(off, len) * 8), 0);
    if (fresh) {
      std::size_t i = 0;
      for (std::uint64_t b = off; b < off + len; b = blockEnd(b, off + len), i += 8)
        put64(hashes.data() + i,
              blockHash(fresh + (b - off), std::size_t(blockEnd(b, off + len) - b)));
    }
    if (!head16(off, len) || !put(hashes.data(), hashes.size())) return false;
    for (std::uint64_t done = 0; done < len;) {
      const std::size_t k = std::size_t(std::min<std::uint64_t>(len - done, kJournalPiece));
      buf.resize(k);
      std::size_t got = 0;
      if (!file.readAt(off + done, buf.data(), k, got, err)) return false;
      if (got != k) return err = "the table is shorter than it was", false;
      if (!put(buf.data(), k)) return false;
      done += k;
    }
    ++n;
    commitStep("journal");
    return true;
  };
  // Past the old end: what the commit writes there.
  auto grown = [&](std::uint64_t off, std::uint64_t len, const char* fresh) {
    if (!head16(off, len) || !put(fresh, std::size_t(len))) return false;
    ++n;
    commitStep("journal");
    return true;
  };
  for (const Piece& w : puts) {
    const std::uint64_t inside =
        w.at < oldSize ? std::min<std::uint64_t>(w.len, oldSize - w.at) : 0;
    if (inside && !entry(w.at, inside, w.data)) return false;
    if (inside < w.len && !grown(w.at + inside, w.len - inside, w.data + inside)) return false;
  }
  if (newSize < oldSize && !entry(newSize, oldSize - newSize, nullptr)) return false;
  if (!j.sync(err)) return false;
  if (!file.sync(err)) return err = "cannot sync the table: " + err, false;
  head[8] = 1;
  put64(head + 16, oldSize);
  put64(head + 24, newSize);
  put64(head + 32, n);
  put64(head + 40, sum);
  put64(head + 48, at - kJournalHead);
  if (!j.writeAt(0, head, sizeof head, err) || !j.sync(err)) return false;
  j.close();
  return OsFile::syncFolder(jp.parent_path(), err);
}

}  // namespace

bool writeJournal(OsFile& file, const fs::path& jp, const std::vector<Piece>& puts,
                  std::uint64_t oldSize, std::uint64_t newSize, std::string& err) {
  // The table's unwritten pages go to the disk while the journal is made.
  file.startWriteOut(0, std::size_t(std::min<std::uint64_t>(oldSize, SIZE_MAX)));
  OsFile j;
  j.setRole(Role::Journal);
  // The open settled any journal of ours; whatever is at its name now was
  // put there by someone else, and is neither written through nor removed.
  if (!j.createNew(jp, err)) return false;
  if (fillJournal(file, j, jp, puts, oldSize, newSize, err)) return true;
  j.close();
  std::string ignored;
  OsFile::remove(jp, Role::Journal, ignored);
  return false;
}

bool settleJournal(const fs::path& file, std::string& err, std::string& notice, bool& readOnly) {
  const fs::path jp = Table::journalPath(file);
  std::error_code ec;
  if (!fs::exists(jp, ec)) return true;
  const std::string jn = pathText(jp);
  OsFile fx;
  if (!fx.openExisting(file, OsFile::Lock::Exclusive, err)) return false;
  if (!fx.writable())
    return err = "it must be put back from its undo journal " + jn + ", but may not be written",
           false;
  switch (rollBack(fx, jp, true, err)) {
    case Undo::Failed:
      return err = "it must be put back from its undo journal " + jn + ", which failed: " + err,
             false;
    case Undo::Mixed:
      return err = "it was changed after a commit to it was cut short, so its undo journal " + jn +
                   " no longer fits it; both are left as they are",
             false;
    case Undo::Done:
    case Undo::Untouched:
    case Undo::Stale:
      break;
  }
  std::string why;
  if (!OsFile::remove(jp, Role::Journal, why)) {
    std::string also;
    if (disarmJournal(jp, also)) {
      notice = "its undo journal " + jn + " could not be removed (" + why +
               "); it was emptied and no longer applies";
    } else {
      notice = "its undo journal " + jn + " could be neither removed (" + why + ") nor emptied (" +
               also + "), so it is opened read-only until the journal is deleted";
      readOnly = true;
    }
    return true;
  }
  // A removal lost to a power loss only brings back a journal that finds
  // the table as it put it back.
  OsFile::syncFolder(jp.parent_path(), why);
  return true;
}

}  // namespace kovrin::dbf::detail

namespace kovrin::dbf::test_hooks {
void setCommitHook(CommitHook hook) {
  detail::g_commitHook = hook;
}
}  // namespace kovrin::dbf::test_hooks
