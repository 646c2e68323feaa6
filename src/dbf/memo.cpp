// Memo texts: the dBase III memo file beside a table, and the Table's
// reading and writing of them.

#include <algorithm>
#include <cstring>
#include <string>
#include <system_error>

#include "dbf/table.h"

namespace kovrin::dbf {

namespace detail {

bool dbase3(unsigned char version) {
  return version == 0x03 || version == 0x83;
}

// The table file itself: a symbolic link followed to its target, so that
// the files that belong to a table are found, and made, beside it.
fs::path resolved(const fs::path& table) {
  std::error_code ec;
  fs::path real = fs::canonical(table, ec);
  return ec ? table : real;
}

// The memo file beside a table: its extension in the letter case of the
// table's own (".dbf" -> ".dbt", ".DBF" -> ".DBT"), as other dBase programs
// name it; failing that, the first of ".dbt" and ".DBT" that exists.
fs::path memoFileOf(const fs::path& file) {
  const fs::path table = resolved(file);
  const std::string ext = pathText(table.extension());
  std::string want = ".dbt";
  for (std::size_t i = 1; i < want.size() && i < ext.size(); ++i)
    if (ext[i] >= 'A' && ext[i] <= 'Z') want[i] = char(want[i] - 'a' + 'A');
  fs::path p = table;
  p.replace_extension(want);
  std::error_code ec;
  if (fs::exists(p, ec)) return p;
  for (const char* e : {".dbt", ".DBT"}) {
    fs::path q = table;
    q.replace_extension(e);
    if (fs::exists(q, ec)) return q;
  }
  return p;
}

}  // namespace detail

bool Table::Impl::memoField(int p) {
  if (!open) return fail("No table is open");
  if (p < 1 || p > int(fields.size())) return fail("No field number " + std::to_string(p));
  if (fields[std::size_t(p - 1)].type != 'M')
    return fail("Field " + fields[std::size_t(p - 1)].name + " is no memo field");
  if (!memoProblem.empty()) return fail(memoProblem);
  return true;
}

bool Table::Impl::memoBlock(std::string_view raw, std::uint64_t& block) {
  block = 0;
  const std::size_t b = raw.find_first_not_of(' ');
  if (b == std::string_view::npos) return true;
  const std::string_view v = raw.substr(b, raw.find_last_not_of(' ') - b + 1);
  if (v.size() > 10 || !std::all_of(v.begin(), v.end(), isDigit)) return false;
  for (char c : v) block = block * 10 + std::uint64_t(c - '0');
  return true;
}

std::string_view Table::Impl::fieldBytes(std::uint32_t r, int p) {
  return {bytes(r) + offsets[std::size_t(p - 1)], std::size_t(fields[std::size_t(p - 1)].width)};
}

bool Table::Impl::readMemo(int p, std::string& text) {
  text.clear();
  if (!memoField(p)) return false;
  const Field& f = fields[std::size_t(p - 1)];
  std::uint64_t block = 0;
  if (!memoBlock(fieldBytes(rec, p), block))
    return fail("Field " + f.name + " of record " + std::to_string(rec) +
                " holds no memo block number");
  if (block == 0) return true;
  std::string err;
  std::uint64_t size = 0;
  if (!memoFile.size(size, err))
    return fail("Cannot read the memo file " + pathText(memoPath) + ": " + err);
  // Not an empty text: the text it held is gone (the memo file was cut
  // short or replaced), and a new text written there would show in it.
  if (block >= (size + kMemoBlock - 1) / kMemoBlock) return fail(memoPastEnd(rec, f, block, size));
  // The text runs to its first 0x1A: dBase III ends it with two, some
  // writers with one.
  std::string out;
  char piece[kMemoBlock];
  for (std::uint64_t at = block * kMemoBlock;; at += kMemoBlock) {
    std::size_t got = 0;
    if (!memoFile.readAt(at, piece, sizeof piece, got, err))
      return fail("Cannot read the memo file " + pathText(memoPath) + ": " + err);
    const void* endMark = std::memchr(piece, kEofMark, got);
    const std::size_t n = endMark ? std::size_t(static_cast<const char*>(endMark) - piece) : got;
    out.append(piece, n);
    if (endMark || got < sizeof piece) break;
    if (out.size() > kMaxMemo)
      return fail("The memo in field " + f.name + " of record " + std::to_string(rec) +
                  " is longer than " + std::to_string(kMaxMemo / (1024 * 1024)) + " MB");
  }
  text = std::move(out);
  return true;
}

std::string Table::Impl::memoPastEnd(std::uint32_t r, const Field& f, std::uint64_t block,
                                     std::uint64_t size) const {
  return "Field " + f.name + " of record " + std::to_string(r) + " points to block " +
         std::to_string(block) + " of the memo file " + pathText(memoPath) + ", past its end (" +
         std::to_string((size + kMemoBlock - 1) / kMemoBlock) + " blocks)";
}

bool Table::Impl::memoBlocksPastEnd(int p, std::uint64_t size) {
  const std::uint64_t blocks = (size + kMemoBlock - 1) / kMemoBlock;
  for (std::uint32_t r = 1; r <= count; ++r)
    for (int q = 1; q <= int(fields.size()); ++q) {
      if (fields[std::size_t(q - 1)].type != 'M' || (r == rec && q == p)) continue;
      std::uint64_t block = 0;
      if (memoBlock(fieldBytes(r, q), block) && block >= blocks && block > 0) {
        fail("No text is written into the memo file: " +
             memoPastEnd(r, fields[std::size_t(q - 1)], block, size));
        return true;
      }
    }
  return false;
}

bool Table::Impl::writeMemo(int p, std::string_view text) {
  if (!canWriteField(p) || !memoField(p)) return false;
  const Field& f = fields[std::size_t(p - 1)];
  if (text.find(char(kEofMark)) != std::string_view::npos)
    return fail("A memo cannot hold the byte 0x1A, which ends its text in the memo file");
  // memo() reads no longer text back.
  if (text.size() > kMaxMemo)
    return fail("A memo holds at most " + std::to_string(kMaxMemo / (1024 * 1024)) +
                " MB; this text has " + std::to_string(text.size()) + " bytes");
  if (text.empty()) {
    putRaw(p, {});
    return true;
  }
  const std::string memoName = pathText(memoPath);
  std::string err;
  std::uint64_t size = 0;
  unsigned char h[4] = {};
  std::size_t got = 0;
  if (!memoFile.size(size, err) || !memoFile.readAt(0, h, sizeof h, got, err))
    return fail("Cannot read the memo file " + memoName + ": " + err);
  // At the next free block, and never over anything the file holds.
  const std::uint64_t next = got == sizeof h ? le32(h) : 0;
  const std::uint64_t blocks = (size + kMemoBlock - 1) / kMemoBlock;
  // One far past the end is a damaged header, not free space: a text
  // written there would make a file of up to 2 TB.
  if (next > blocks + 1)
    return fail("The memo file " + memoName + " is damaged: its header gives block " +
                std::to_string(next) + " as the next free one, but the file has only " +
                std::to_string(blocks) + " blocks");
  if (memoBlocksPastEnd(p, size)) return false;
  const std::uint64_t start = std::max<std::uint64_t>({next, blocks, 1});
  std::string data(text);
  data += "\x1A\x1A";
  data.resize((data.size() + kMemoBlock - 1) / kMemoBlock * kMemoBlock, '\0');
  const std::uint64_t after = start + data.size() / kMemoBlock;
  const std::string number = std::to_string(start);
  if (after > UINT32_MAX || number.size() > std::size_t(f.width))
    return fail("The memo file " + memoName + " is full");
  put32(h, std::uint32_t(after));
  // The text and the next free block reach the disk before the field
  // points to them; until then what was written is unused space.
  if (!memoFile.writeAt(start * kMemoBlock, data.data(), data.size(), err) ||
      !memoFile.writeAt(0, h, sizeof h, err) || !memoFile.sync(err))
    return fail("Cannot write the memo file " + memoName + ": " + err);
  putRaw(p, number, true);
  return true;
}

}  // namespace kovrin::dbf
