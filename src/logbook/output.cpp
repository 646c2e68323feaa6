/*
 * Turns one selected logbook row into a fixed-width output record and a semicolon-separated CSV
 * line, and supplies the pieces around them: the CSV header, the end-of-run route cleaning, the
 * sort key, and the creation of the output table. The record's layout and the CSV's field order
 * both come from kOutputFields. CsvFile collects lines in its own buffer, and the caller appends
 * to buffer() and calls maybeFlush(). close() reports whether any write fell short. If a flush
 * fails, the failure stays set, and that buffer's bytes are dropped.
 */
#include "logbook/output.h"

#include <QFile>
#include <filesystem>

#include "common/bytes.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "logbook/backup.h"

namespace kovrin {

namespace {

// SubStr, Left and Right of dBase: positions beyond the text give less.
std::string_view mid(std::string_view s, size_t pos1, size_t n) {
  // pos1 counts from 1 as in dBase, so 0 or a start past the end gives nothing, and substr
  // shortens n to what is left: mid("abcdef", 5, 3) gives "ef".
  if (pos1 < 1 || pos1 > s.size()) return {};
  return s.substr(pos1 - 1, n);
}
std::string_view left(std::string_view s, size_t n) {
  return s.substr(0, n);
}
// A text no longer than n is returned whole.
std::string_view right(std::string_view s, size_t n) {
  return s.size() <= n ? s : s.substr(s.size() - n);
}

// substr clamps, so a value shorter than the field's width passes unchanged.
std::string_view cut(std::string_view s, int width) {
  return s.substr(0, size_t(width));
}

void appendTrimmed(std::string& csv, std::string_view v) {
  csv.append(trimRight(v));
}

// Removes every occurrence of `what`, scanning left to right once.
std::string removeAll(const std::string& s, std::string_view what) {
  // A text without the word is returned as it is, without building a new string.
  if (s.find(what) == std::string::npos) return s;
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    if (s.compare(i, what.size(), what) == 0) {
      i += what.size();
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

}  // namespace

std::string numberField(std::string_view v, int width, int decimals) {
  std::string bytes;
  dbf::numberField(v, width, decimals, bytes);
  return bytes;
}

const std::string& csvHeader() {
  // Built once, on first use. Each name is upper-cased by letter arithmetic, which holds because
  // every name in kOutputFields is lower-case a to z: "callsign" becomes "CALLSIGN".
  static const std::string h = [] {
    std::string s;
    for (const OutputField& f : kOutputFields) {
      if (!s.empty()) s.push_back(';');
      for (const char* p = f.name; *p; ++p) s.push_back(char(*p - 'a' + 'A'));
    }
    return s + "\r\n";
  }();
  return h;
}

void buildOutput(const LogbookQso& q, int version, std::string_view settledRoute, OutputRecord& rec,
                 std::string& csv) {
  // The record keeps the value padded to its width, while the CSV gets it with trailing blanks
  // removed.
  auto text = [&](int field, std::string_view value) {
    const std::string_view v = cut(value, kOutputFields[size_t(field)].width);
    rec.set(field, v);
    appendTrimmed(csv, v);
    csv.push_back(';');
  };
  auto asIs = [&](int field, std::string_view value) {
    std::string_view v = cut(value, kOutputFields[size_t(field)].width);
    rec.set(field, v);
    csv.append(v);
    csv.push_back(';');
  };
  // Unlike the other two, this appends no ';', so the caller adds one where another field follows.
  auto number = [&](int field, std::string_view value) {
    const OutputField& f = kOutputFields[size_t(field)];
    const std::string n = numberField(value, f.width, f.decimals);
    rec.set(field, n);
    csv.append(trimBoth(n));
  };

  text(0, q[qsocol::Callsign]);
  text(1, q[qsocol::Comment]);
  text(2, q[qsocol::Band]);
  text(3, q[qsocol::Mode]);

  const std::string_view d = q[qsocol::QsoDate];
  // Version 1 holds the date as eight packed digits and the time as six, so "12345678" becomes
  // "1234-56-78". Version 2 instead takes fixed positions 1, 6, 9 and 12 out of one formatted
  // date-time text.
  if (version == 1) {
    const std::string_view t = q[qsocol::TimeOnV1];
    std::string date;
    date.append(left(d, 4)).append("-").append(mid(d, 5, 2)).append("-").append(right(d, 2));
    std::string time;
    time.append(left(t, 2)).append(":").append(mid(t, 3, 2)).append(":").append(right(t, 2));
    asIs(4, date);
    asIs(5, left(d, 4));
    asIs(6, mid(d, 5, 2));
    asIs(7, right(d, 2));
    asIs(8, time);
  } else {
    asIs(4, mid(d, 1, 10));
    asIs(5, mid(d, 1, 4));
    asIs(6, mid(d, 6, 2));
    asIs(7, mid(d, 9, 2));
    asIs(8, mid(d, 12, 8));
  }
  // The field at index 9 always stays blank, in the record and as an empty CSV field.
  rec.set(9, {});
  csv.push_back(';');

  number(10, q[qsocol::Freq]);
  csv.push_back(';');
  text(11, q[qsocol::OwnerCallsign]);
  text(12, q[qsocol::Operator]);
  text(13, settledRoute);
  text(14, q[qsocol::RstRcvd]);
  text(15, q[qsocol::RstSent]);
  text(16, q[qsocol::MyName]);
  text(17, q[qsocol::Antenna]);
  text(18, q[qsocol::MyRig]);
  number(19, q[qsocol::TxPwr]);
  // txpwr is the last field, so the line ends with CR LF instead of ';'.
  csv.append("\r\n");
}

std::string cleanRoute(std::string_view route) {
  if (trimBoth(route).empty()) return {};
  std::string s = upperBytes(route);
  // "qsl via x1abc, bureau" is upper-cased, loses "QSL VIA" and "BUREAU", and is trimmed to
  // "X1ABC,". Only a leading comma or semicolon is removed below, so that trailing comma stays.
  for (const char* w : {"QSL VIA", "BUREAU", "DIRECT", "EQSL", "LOTW"}) s = removeAll(s, w);
  s = std::string(trimBoth(s));
  if (!s.empty() && (s[0] == ',' || s[0] == ';')) s.erase(0, 1);
  return s;
}

std::string sortKey(std::string_view routeField, std::string_view callsignField) {
  std::string key;
  key.reserve(40);
  // Fifteen 'Z' sort a blank route behind any route that begins with a digit or with a letter
  // before Z.
  if (trimRight(routeField).empty())
    key.assign(15, 'Z');
  else
    key.assign(routeField);
  key.append(callsignField);
  return key;
}

std::vector<dbf::Field> outputTableFields() {
  std::vector<dbf::Field> fields;
  for (const OutputField& f : kOutputFields)
    fields.push_back({f.name, f.type, f.width, f.decimals});
  return fields;
}

bool createOutputTable(const QString& path) {
  if (path.isEmpty()) return false;
  // No truncating of our own beforehand: the table library takes the file's
  // lock before it empties it, so a file that may not be written or that
  // another program holds fails with its old records still in it.
  return dbf::create(fsPath(path), outputTableFields());
}

struct CsvFile::Impl {
  QFile file;
  qint64 written = 0;
};

CsvFile::CsvFile(std::unique_ptr<Impl> impl) : m_impl(std::move(impl)) {
  // The extra 4096 bytes let the line that crosses kFlushAt usually fit without the buffer
  // growing.
  m_buf.reserve(kFlushAt + 4096);
}

CsvFile::~CsvFile() {
  close();
}

std::unique_ptr<CsvFile> CsvFile::create(const QString& path) {
  auto impl = std::make_unique<Impl>();
  impl->file.setFileName(path);
  // An empty path fails before anything is opened. The constructor is private, hence new.
  if (path.isEmpty() || !impl->file.open(QIODevice::WriteOnly | QIODevice::Truncate))
    return nullptr;
  return std::unique_ptr<CsvFile>(new CsvFile(std::move(impl)));
}

void CsvFile::flush() {
  if (!m_buf.empty() && m_impl->file.isOpen()) {
    const qint64 n = qint64(m_buf.size());
    // A short write or a failed flush marks the file failed for good. The buffer is still cleared
    // below, so those bytes are lost.
    if (m_impl->file.write(m_buf.data(), n) != n || !m_impl->file.flush()) {
      m_failed = true;
    } else {
      // On its way to the disk now rather than inside the next commit's flush.
      handToDisk(m_impl->file.handle(), m_impl->written, n);
      // written is the file offset where the next piece handed to handToDisk begins.
      m_impl->written += n;
    }
  }
  m_buf.clear();
}

bool CsvFile::close() {
  // A file that was never opened, or was already closed, only reports the earlier outcome, so
  // close() may run twice.
  if (!m_impl || !m_impl->file.isOpen()) return !m_failed;
  flush();
  // What the file's own buffer still holds goes out here.
  if (!m_impl->file.flush()) m_failed = true;
  m_impl->file.close();
  // Errors raised while closing count too.
  if (m_impl->file.error() != QFileDevice::NoError) m_failed = true;
  return !m_failed;
}

}  // namespace kovrin
