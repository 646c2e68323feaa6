#pragma once

// dBase III table files: numbered work areas with aliases, fields, records,
// deletion flags, pack, one controlling order (index) with partial-key seek,
// filter, evaluate and copy. Plain C++; no Qt.
//
// Conventions used throughout:
// - Record numbers count from 1 in file order. The position after the last
//   record (end of file) has the record number recCount() + 1.
// - Field positions count from 1 as well (dBase's FieldGet(1)); fieldPos()
//   gives 0 for a name the table lacks.
// - Field data are single bytes (std::string), never converted. Text comes
//   back padded with blanks to the field's width.
// - Paths are std::filesystem::path; a std::string in the platform's native
//   encoding (UTF-8 on Linux) converts implicitly. From a QString use
//   std::filesystem::path(s.toStdU16String()).
// - Every operation that can fail returns false and leaves a readable text in
//   error() (or in *error for the free functions). Nothing throws.
// - Records that cannot be read read blank and set error(); they are never
//   kept: a write to them, a pack, an index, a copy or the commit of a batch
//   that read them fails with that reason, so nothing blank is written back.
//
// Changes are buffered and reach the file at close() or flush() (or all
// together at the commit of a batch); a changed table gets today's date as
// its last-update date when it is closed. Every write goes into the file
// itself, never into a new file renamed over it: a table reached through a
// symbolic link changes its target, and hard links, owner, group, mode and
// ACLs stay as they are.
// Before anything is written into an open table's file, the table finds the
// file as it last read or wrote it (its size and the times of its last
// change). Where another program changed it in place meanwhile (on Linux
// the exclusive lock is only advisory), the write fails with nothing
// written, error() says the file was changed by another program, and
// nothing more is ever written into it through this table: a later flush(),
// close() or commit writes none of the changes it still holds.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace kovrin::dbf {

// One column of a table. Types: 'C' text, 'N' number, 'D' date (width 8,
// YYYYMMDD), 'L' logical (width 1). Tables made elsewhere may hold 'F'
// (read like 'N'), 'M' (memo: its field holds the number of the text's
// first block in the memo file; see memo()) or other types (read and
// written as raw bytes).
struct Field {
  std::string name;  // up to 10 characters; create() stores it in upper case
  char type = 'C';
  int width = 0;
  int decimals = 0;
};

// A calendar date; all zero is the empty date.
struct Date {
  int year = 0;
  int month = 0;
  int day = 0;
  bool empty() const { return year == 0 && month == 0 && day == 0; }
  std::string ymd() const;  // "YYYYMMDD", or eight blanks for the empty date
  // Eight digits YYYYMMDD as they stand (unchecked); the empty date for
  // anything else.
  static Date fromYmd(std::string_view ymd);
  static Date today();  // local date
  friend bool operator==(const Date&, const Date&) = default;
};

// A field's value by its type: C (and unknown types) text padded to the
// width, N/F number (blank reads as 0), D date (blank is the empty date),
// L logical (blank and '?' read as false).
using Value = std::variant<std::string, double, Date, bool>;

// Limits applied when reading and creating tables.
inline constexpr int kMaxFields = 255;
inline constexpr int kMaxRecordLength = 4000;  // deletion flag included
inline constexpr int kMaxCharWidth = 254;
inline constexpr int kMaxNumWidth = 20;
inline constexpr int kMaxAreas = 250;

class Table;

// A read-only view of one record, handed to key functions, filters and the
// conditions of evaluate(). Valid only during that call.
class Record {
 public:
  std::uint32_t recNo() const { return m_recNo; }
  bool deleted() const;
  // Raw field bytes as stored (padded to the width); empty view for a bad
  // position or name.
  std::string_view field(int pos) const;
  std::string_view field(std::string_view name) const;
  Value value(int pos) const;
  const Table& table() const { return *m_table; }

 private:
  friend class Table;
  Record(const Table* t, const char* bytes, std::uint32_t recNo)
      : m_table(t), m_bytes(bytes), m_recNo(recNo) {}
  const Table* m_table;
  const char* m_bytes;  // deletion flag byte, then the fields
  std::uint32_t m_recNo;
};

// The key of an order: any bytes computed from a record. Keys are compared
// byte by byte; all keys of one order have one fixed length (the longest key
// when it was built, shorter ones padded with blanks, later longer ones cut).
using KeyFunction = std::function<std::string(const Record&)>;
using Condition = std::function<bool(const Record&)>;
using Action = std::function<void(Table&)>;

enum class Share { Shared, Exclusive };

// One open table file. A Table can be used on its own or as one of the
// numbered work areas below. Move-only; the destructor closes.
class Table {
 public:
  Table();
  ~Table();
  Table(Table&&) noexcept;
  Table& operator=(Table&&) noexcept;
  Table(const Table&) = delete;
  Table& operator=(const Table&) = delete;

  // Opens an existing table. Shared lets other shared openers in (also
  // other programs that lock the file); Exclusive keeps every other opener
  // out, in this process (another Table or descriptor) and in others. The
  // file is opened for reading and writing, or read-only when it may not be
  // written (writes then fail). An empty alias means the file's name
  // without its extension, in upper case. Any table already open here is
  // closed first. On failure the table stays closed (0 records, no fields)
  // and error() says why; the file is never written by a failed open.
  // A complete undo journal that an interrupted commitBatch() left beside
  // the file is rolled back first (the table then holds its records from
  // before that batch) and removed; one that was never completed is only
  // removed, the table untouched by it. A rollback that was itself cut
  // short is finished by the next open. A journal is rolled back only into
  // the table it was written for, as that commit (or a rollback of it) left
  // it: one the table shows nothing of (the file was made anew, replaced or
  // cut shorter since) is removed, the table untouched; where the table
  // shows that commit and bytes the journal does not explain (later changes,
  // an append past its end), the open fails and leaves both. An open that
  // finds a journal it cannot roll back (the file may not be written,
  // another program holds it, a read or write fails) fails and leaves both
  // as they are. A journal that has done its work but cannot be removed is
  // emptied, so that it undoes nothing later: the open succeeds and error()
  // says so; one that can be neither removed nor emptied leaves the table
  // open read-only.
  // create() and copyTo() remove a journal beside the file they replace. An exclusive open for
  // writing also removes what earlier versions of this library may have left when killed ("." +
  // name + ".kovrin-new").
  bool open(const std::filesystem::path& file, Share share = Share::Shared,
            std::string_view alias = {});
  // Writes pending changes (and, when anything changed, the header with
  // today's date), releases the lock and closes. False when the final
  // write failed. Closing a closed table does nothing and returns true.
  bool close();
  // Writes pending changes now; the table stays open.
  bool flush();
  // Whether the file is still as this table last read or wrote it (one
  // look at the file's size and times); false, with error() saying so,
  // once another program has changed it.
  bool fileUnchanged();
  // Records are kept in memory up to about this many bytes (8 MB unless
  // set), then written back and their memory reused; at least the record in
  // use and the one being reached stay. A table read or written once from
  // start to end needs little. Holds until the table is closed; a batch
  // keeps everything regardless.
  void setCacheLimit(std::size_t bytes);

  bool isOpen() const;
  bool readOnly() const;
  Share share() const;
  const std::string& alias() const;
  const std::filesystem::path& path() const;
  const std::string& error() const;  // text of the last failure

  // Structure. A closed table has no fields and 0 records.
  const std::vector<Field>& fields() const;
  int fieldCount() const;
  int fieldPos(std::string_view name) const;  // 1-based, case-insensitive; 0 when missing
  std::uint32_t recCount() const;             // all records, flagged ones included
  // The record count the header stated when the table was opened. Above
  // recCount() when the file was cut short: only the whole records that are
  // there can be read.
  std::uint32_t headerRecCount() const;
  Date lastUpdate() const;   // as stored in the header
  int recordLength() const;  // bytes per record, deletion flag included

  // Position. goTo() reaches any record by number, filter or not; a number
  // outside 1..recCount() goes to the end of file. goTop(), skip() and seek()
  // follow the controlling order and pass over records hidden by the filter
  // and, while hideDeleted() is on, flagged records. Skipping past the last
  // visible record sets eof(); skipping back before the first stays on the
  // first and sets bof().
  bool goTo(std::uint32_t recNo);
  void goTop();
  void goBottom();
  void skip(long n = 1);
  bool eof() const;
  bool bof() const;
  std::uint32_t recNo() const;  // recCount() + 1 at end of file; 0 when closed

  // The current record. At end of file the fields read blank.
  Record record() const;
  std::string fieldGet(int pos) const;  // raw bytes as stored, padded to the width
  std::string fieldGet(std::string_view name) const;
  Value value(int pos) const;
  Value value(std::string_view name) const;

  // Writes to the current record; false (and nothing written) at end of
  // file, for a bad position, on a read-only table, or for a value the
  // field cannot hold. Text by type: C cut or padded with blanks; N/F as
  // numberField() gives it (blank text stores a blank field, which reads
  // 0); D "YYYYMMDD" or blank; L one of TtYy / FfNn or blank. A number too
  // wide for its field, however many digits it has, stores asterisks, as
  // dBase does, and returns false with error() saying so.
  bool fieldPut(int pos, std::string_view text);
  bool fieldPut(std::string_view name, std::string_view text);
  bool putNumber(int pos, double v);
  bool putDate(int pos, const Date& d);
  bool putLogical(int pos, bool v);
  bool putValue(int pos, const Value& v);
  bool putBlank(int pos);  // the value a new record holds
  // Stores the bytes as they are (cut or padded with blanks), whatever the
  // field's type: for moving a stored value to another record unchanged.
  bool fieldPutRaw(int pos, std::string_view bytes);

  // Memo fields. A dBase III table keeps their texts in the memo file beside
  // it (its name with the extension .dbt, in the letter case of the table's
  // own extension; beside the file itself, a symbolic link followed to its
  // target, as for journalPath()), in blocks of 512 bytes, each text ending with two bytes
  // 0x1A; the field holds the number of the text's first block, or blanks.
  // memo() reads the current record's text into text ("" for none); false,
  // with why in error(), for a field that is no memo, a memo file that is
  // missing or damaged (a block number at or past its end among them), or
  // a table of another kind (dBase IV, FoxPro).
  bool memo(int pos, std::string& text) const;
  // Stores a new text the way dBase III does: appended to the memo file at
  // its next free block, which the memo file's header then moves past it,
  // and only then the field's block number changed; the old text stays as
  // unused space. An empty text blanks the field. Refused (nothing written)
  // where memo() cannot read, for a text holding the byte 0x1A or longer
  // than memo() reads (16 MB), when the memo file's header gives a next free
  // block more than one past the file's end (a damaged header), and while
  // another memo field of the table points at or past the file's end, where
  // the new text would then show too (the field being written may: its new
  // text mends it).
  bool putMemo(int pos, std::string_view text);
  // Why this table's memos can be neither read nor written; empty when
  // they can (or when it has no memo field).
  const std::string& memoProblem() const;

  // Adds a blank record at the end and makes it current.
  bool append();

  // Forgets the changes that have not reached the file, after a failed
  // write: the records, the record count and the end of the file read as
  // the file holds them again (an appended record that could not be
  // written is gone). A batch is cancelled.
  void revert();

  // Deletion flag of the current record.
  bool deleted() const;
  bool deleteRecord();  // set the flag
  bool recall();        // clear the flag
  // The numbers of the flagged records, ascending. Read from the file in
  // large pieces past the record cache (changes not yet written count too),
  // so that a table of a million records is done in a few milliseconds.
  // None (and error() says why) when a part of the file cannot be read.
  std::optional<std::vector<std::uint32_t>> flaggedRecNos() const;

  // Removes every flagged record, renumbers the rest and shortens the file;
  // a controlling order is rebuilt. Ends at the top. Needs a table opened
  // exclusively. The table is rewritten as a batch (below): on its own, pack
  // commits at once; inside a batch it waits for the batch's commit.
  bool pack();

  // A batch puts many changes into the file all together or not at all.
  // From beginBatch() on nothing is written into the file: writes, appends
  // and pack() stay in memory (the whole table may end up there).
  // commitBatch() rewrites the changed parts of the file in place, under an
  // undo journal: first the bytes it will overwrite or cut off go into
  // journalPath(), which is synced together with the table (so that the
  // old bytes it holds are the disk's) and the folder, then the table is
  // written and synced, and then the journal is removed. A kill or a crash
  // at any moment leaves the journal with the table, and the next open()
  // rolls the table back from it, so the file holds exactly the old records
  // or the new ones. A failed commit (a full disk, a folder that allows no
  // new file for the journal, anything at the journal's name already, a
  // read of the table that failed during the batch) puts back what it had
  // written, drops the batch, so the table reads as its unchanged file
  // again, and error() says why. One failure
  // comes after the table holds the new records: the folder's entries
  // cannot be synced once the journal is removed; the commit then returns
  // false, the table reads as the file (the new records), and error() says
  // that a power loss may still bring back the old ones. cancelBatch()
  // drops the batch; so does close(). Needs a table opened exclusively for
  // writing.
  bool beginBatch();
  bool commitBatch();
  void cancelBatch();
  bool inBatch() const;
  // The undo journal of a table file: "." + name + ".kovrin-journal" beside
  // the file itself (a symbolic link followed to its target). A table with
  // hard links has it beside the name it was changed under: after a kill
  // it is put back when opened under that name (or a link to it).
  static std::filesystem::path journalPath(const std::filesystem::path& table);

  // Builds an order over all records (flagged and filtered ones included),
  // ascending or descending, equal keys in record-number order, writes it to
  // indexFile (a file left at that name is replaced, never written over; a
  // link there fails it; an empty path keeps it in memory only)
  // and makes it the controlling order, replacing any earlier one. Goes to
  // the first record of the new order (as goTop()). Costs O(n log n).
  // After append() or writes the order follows the changed keys: the new
  // or changed records take their places by their new keys when the table
  // is next positioned through the order (goTop, skip, seek, ...); the
  // index file is not rewritten.
  bool createIndex(const std::filesystem::path& indexFile, std::string_view tag,
                   const KeyFunction& key, bool descending = false);
  // Order on one field: by its stored bytes (whole width), and for a
  // numeric field ('N', 'F') by its value, as dBase orders a numeric key:
  // negative numbers first, then 0, 0.50, 3.00, ...; a blank field counts
  // as 0, the value it reads as. A seek in such an order takes a number as
  // text and finds the entry of equal value.
  bool createIndex(const std::filesystem::path& indexFile, std::string_view tag,
                   std::string_view fieldName, bool descending = false);
  // Back to file order; the index file stays where it is.
  void clearOrder();
  bool hasOrder() const;
  const std::string& orderTag() const;  // empty without an order
  bool orderDescending() const;
  std::uint32_t keyCount() const;  // entries of the order, else recCount()
  std::uint32_t keyNo() const;     // 1-based place of the current record in the order; 0 at eof

  // Seeks a text key in the controlling order: found at the first visible
  // entry equal to the key (the key padded with blanks to the key length),
  // else at the first visible entry in index order that begins with the
  // key; byte compare, so letter case counts. Not found: end of file.
  // Without an order: false, end of file. In a numeric order a number with
  // more than 20 digits before or after the point, which no numeric field
  // holds, is not found, and error() says so.
  bool seek(std::string_view key);
  bool found() const;  // result of the last seek

  // A filter hides the records failing it from goTop, skip, seek, evaluate
  // and copy until cleared. goTo() still reaches them.
  void setFilter(Condition filter);
  void clearFilter();
  bool hasFilter() const;
  // When on, goTop, skip, seek, evaluate and copy pass over flagged records
  // as they pass over filtered ones. Off for a newly opened table; like the
  // filter it holds until the table is closed, and only for this table.
  void setHideDeleted(bool on);
  bool hideDeleted() const;

  // Runs action on every visible record from the first in the controlling
  // order, optionally only where cond holds. The records are listed before
  // the first action runs, so an action that changes keys or appends does
  // not change which records are visited (each is checked for visibility
  // again when reached). Ends at end of file; returns the number of actions
  // run.
  std::uint32_t evaluate(const Action& action, const Condition& cond = {});

  // The record numbers of the visible records in the controlling order.
  std::vector<std::uint32_t> visibleRecNos() const;

  // Copies all visible records and every field, in the controlling order,
  // with their deletion flags, into a new table file (a file left at that
  // name is replaced, never written over; a link there and the source
  // itself are refused). Ends at end of file.
  bool copyTo(const std::filesystem::path& file);

 private:
  friend class Record;
  struct Impl;
  std::unique_ptr<Impl> m;
};

// A number given as decimal text, as a numeric field with `decimals`
// decimals stores it, not padded: read as fieldPut() reads it (leading
// blanks skipped, then an optional sign and the longest decimal number;
// text without one reads as 0) and rounded half away from zero on its
// decimal digits, never through a double, so that twenty digits stay
// exact. No "-0": "14.075", 2 gives "14.08"; "-0.04", 1 gives "0.0".
std::string numberText(std::string_view text, int decimals);
// The same right-aligned in a field of `width`, the bytes fieldPut()
// stores. False, and bytes all "*" (dBase's mark for a number too wide),
// when it has more than `width` characters.
bool numberField(std::string_view text, int width, int decimals, std::string& bytes);

// Creates an empty table from a field list, replacing an existing file
// (refused while another opener holds it), and leaves it closed. Version
// byte 0x03, code page 437, today's date.
bool create(const std::filesystem::path& file, const std::vector<Field>& fields,
            std::string* error = nullptr);

// Checks a field list as create() would; empty text when it is valid.
std::string checkFields(const std::vector<Field>& fields);

// Work areas 1..kMaxAreas, each a Table; area 1 is current at start.
// Area 0 in select() means the lowest free area.
int select(int area);  // makes the area current and returns its number
// Makes the area holding the alias (case-insensitive) current and returns
// its number; 0, and nothing changes, when no open table has that alias.
int select(std::string_view alias);
int selected();                          // current area number
int freeArea();                          // lowest area with no open table; 0 when all are used
Table& area();                           // the current area
Table& area(int n);                      // area n (a closed dummy for a bad number)
Table* byAlias(std::string_view alias);  // the open table with that alias, or nullptr
// Opens in the current area, or in the lowest free one (which becomes
// current) when newArea is set. Refuses an alias that another area holds.
bool use(const std::filesystem::path& file, std::string_view alias, Share share,
         bool newArea = false);
void closeAll();

// For tests only: a function called at each step of a batch commit, so that
// a test can kill the process there. The steps: "journal" after each piece
// of the undo journal, "journal-done" once it is complete and synced,
// "write" after each piece written into the table, "written" once the table
// is synced, "done" once the journal is removed. nullptr: none.
namespace test_hooks {
using CommitHook = void (*)(const char* step);
void setCommitHook(CommitHook hook);
// For tests only: a function called before each read, write, truncate, sync
// and removal of the library's files (file: "table", "journal", "memo",
// "index", "copy", or "folder" for the sync of a folder's entries), in a
// commit, a rollback and everywhere else. A result other than 0 fails that
// call as the system would with this errno, before anything happens; the
// hook may also end the process there. nullptr: none.
enum class FileOp { Read, Write, Truncate, Sync, Remove };
using FileHook = int (*)(FileOp op, const char* file);
void setFileHook(FileHook hook);
}  // namespace test_hooks

}  // namespace kovrin::dbf
