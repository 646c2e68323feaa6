#pragma once

#include <QString>
#include <memory>
#include <string>
#include <string_view>

#include "dbf/dbf.h"
#include "logbook/records.h"

namespace kovrin {

// A number as a field of `width` with `decimals`, right-aligned, as the table
// library stores it (dbf::numberField): the value is read like dBase's VAL
// (leading blanks skipped, then the longest decimal number; 0 when there is
// none) and rounded half away from zero on its decimal digits. A value that
// does not fit fills the field with "*".
std::string numberField(std::string_view value, int width, int decimals);

// The CSV header line, with its CR LF.
const std::string& csvHeader();

// Fills the output record of one QSO and appends its CSV line (with CR LF)
// to csv. The route is the one the route rules settled.
void buildOutput(const LogbookQso& q, int version, std::string_view settledRoute, OutputRecord& rec,
                 std::string& csv);

// The route field after the end-of-run cleaning, not padded.
std::string cleanRoute(std::string_view route);

// The 40-byte sort key of an output record: the route field, or fifteen "Z"
// when it is blank, then the callsign field.
std::string sortKey(std::string_view routeField, std::string_view callsignField);

// The 20 fields of the output table as the table library takes them.
std::vector<dbf::Field> outputTableFields();
// Creates the output table afresh: the empty table with the 20 fields takes
// the place of the old file. A file that may not be written, or that another
// program holds, fails before anything changed. False on failure.
bool createOutputTable(const QString& path);

// The CSV file of one run, written through a buffer of our own.
class CsvFile {
 public:
  // Creates (or truncates) the file; nullptr when that fails.
  static std::unique_ptr<CsvFile> create(const QString& path);
  ~CsvFile();
  std::string& buffer() { return m_buf; }
  // Writes the buffer out once it has grown big enough.
  void maybeFlush() {
    if (m_buf.size() >= kFlushAt) flush();
  }
  void flush();
  // Writes the rest and closes; false when any write fell short (a full
  // disk) or failed.
  bool close();
  bool failed() const { return m_failed; }

 private:
  static constexpr size_t kFlushAt = 1 << 17;
  struct Impl;
  explicit CsvFile(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> m_impl;
  std::string m_buf;
  bool m_failed = false;
};

}  // namespace kovrin
