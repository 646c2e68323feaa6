#pragma once

// The undo journal of a batch commit: written before the table is, and
// rolled back into the table when the commit was cut short. Internal to the
// library; its layout is in journal.cpp.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "dbf/osfile.h"

namespace kovrin::dbf::detail {

// One run of bytes to write into the table at an offset.
struct Piece {
  std::uint64_t at;
  const char* data;
  std::size_t len;
};

// Tells the test hook (test_hooks::setCommitHook) that a step was reached.
void commitStep(const char* step);

// The journal at jp of the pieces about to be written into table: the bytes
// each of them overwrites, and those a shorter file cuts off, read from the
// table now, with the hashes of what goes there instead; what a longer file
// adds, as it is to be. The table is synced before the journal is complete,
// so that the old bytes it holds are the disk's, not only the cache's.
// Complete (its flag set and synced, the folder too) only once all of it is
// on the disk; false, and why in err, when any of that failed, and the
// journal is removed again. The journal is made new: anything at jp already
// (a link, another file) fails it before anything is written, and stays.
bool writeJournal(OsFile& table, const std::filesystem::path& jp, const std::vector<Piece>& puts,
                  std::uint64_t oldSize, std::uint64_t newSize, std::string& err);

enum class Undo {
  Done,       // the table is back as it was before the commit
  Untouched,  // the journal was never completed: the table was not touched
  Stale,      // the table shows nothing of that commit: the journal is not its own
  Mixed,      // the table shows that commit and later changes: it is left
  Failed,     // a damaged journal or a failed write (err says why)
};

// Puts the table back as the journal at jp recorded it. With check, only
// when the table is in a state that the commit or an earlier rollback of it
// passes through: its size between the old and the new one, each block the
// commit was to write holding its old bytes or its new ones, the part a
// shorter table cut off missing or put back from its start, and the part a
// longer one added missing or holding what the commit wrote from its start.
// Putting back never loses what the journal holds, so a rollback cut short
// is finished by the next one. The sizes are checked against the journal's
// own entries before anything is written.
Undo rollBack(OsFile& table, const std::filesystem::path& jp, bool check, std::string& err);

// A file made anew has no commit to undo; a journal left beside the one it
// replaced would only be found stale at its next open.
void dropJournal(const std::filesystem::path& file);

// A journal that could not be removed is emptied instead, so that it can
// never undo what is written after it; false when that failed too.
bool disarmJournal(const std::filesystem::path& jp, std::string& err);

// Before a table is opened: a journal beside it means a batch commit was cut
// short; the table, held alone meanwhile, is put back from it (or, for a
// journal that was never completed, is right as it is) and the journal
// removed. A journal the table shows nothing of (the file was made anew,
// replaced or cut short since) is removed and the table left; one whose
// commit the table shows along with later changes (made through another
// name) is left with it, the open refused: neither undoing nor keeping it is
// right for sure. A journal that has done its work but cannot be removed is
// emptied, and notice says so; one that can be neither removed nor emptied
// leaves the table read-only (readOnly), so that nothing is written that it
// could undo.
bool settleJournal(const std::filesystem::path& file, std::string& err, std::string& notice,
                   bool& readOnly);

}  // namespace kovrin::dbf::detail
