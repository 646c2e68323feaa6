/*
 * Parses and checks a table file's header, and builds one for a new file. readHeader reads the
 * fixed 32 bytes, checks the version and stated lengths, then rereads the whole header and walks
 * its 32-byte field descriptors up to the terminator. As it walks, it sums the field widths to
 * check the record length and records each field's start. makeHeader writes the same layout, using
 * putStamp for the date and count.
 */
#include "dbf/format.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "dbf/codec.h"
#include "dbf/table.h"

namespace kovrin::dbf::detail {

bool knownVersion(unsigned char v) {
  // Only dBase III memo files are read.
  switch (v) {
    case 0x03:
    case 0x83:
    case 0x04:
    case 0x8B:
    case 0x30:
    case 0x31:
    case 0xF5:
      return true;
    default:
      return false;
  }
}

HeaderRead readHeader(const ReadAt& read, std::uint64_t size, Header& out, std::string& why) {
  auto bad = [&](std::string text) {
    why = std::move(text);
    return HeaderRead::Bad;
  };
  if (size < 32) return bad("the file is too short for a header");
  // The fixed part is read alone first, so headerLen is checked against the file size before a
  // buffer of that length is allocated.
  unsigned char h0[32];
  if (!read(0, h0, 32, why)) return HeaderRead::ReadFailed;
  if (!knownVersion(h0[0])) {
    char v[8];
    std::snprintf(v, sizeof v, "0x%02X", h0[0]);
    return bad(std::string("unknown version byte ") + v);
  }
  const std::uint32_t hdrCount = le32(h0 + 4);
  const std::uint32_t headerLen = le16(h0 + 8);
  const std::uint32_t recLen = le16(h0 + 10);
  // The smallest header is the fixed 32 bytes, one descriptor and the terminator, 65 bytes.
  if (headerLen < 32 + 32 + 1)
    return bad("header length " + std::to_string(headerLen) + " is too small");
  if (headerLen > size)
    return bad("header length " + std::to_string(headerLen) + " is larger than the file");
  if (recLen == 0 || recLen > std::uint32_t(kMaxRecordLength))
    return bad("record length " + std::to_string(recLen) + " is out of range");
  std::vector<unsigned char> h(headerLen);
  if (!read(0, h.data(), headerLen, why)) return HeaderRead::ReadFailed;

  std::vector<Field> fields;
  std::vector<std::uint32_t> offsets;
  // Offsets start at 1 because byte 0 of each record is the deletion flag; fields of widths 10 and
  // 8 get offsets 1 and 11 and need a record length of 19.
  std::uint32_t sum = 1;
  std::size_t at = 32;
  for (;; at += 32) {
    // A terminator may stand alone in the header's last byte, so it is looked for before a full
    // 32-byte descriptor is required.
    if (at >= headerLen) return bad("the field descriptors have no terminator");
    if (h[at] == kTerminator) break;
    if (at + 32 > headerLen) return bad("the field descriptors have no terminator");
    if (fields.size() == std::size_t(kMaxFields))
      return bad("more than " + std::to_string(kMaxFields) + " fields");
    const unsigned char* d = &h[at];
    Field fd;
    std::size_t nl = 0;
    while (nl < 11 && d[nl] != 0) ++nl;
    fd.name.assign(reinterpret_cast<const char*>(d), nl);
    while (!fd.name.empty() && fd.name.back() == ' ') fd.name.pop_back();
    fd.type = char(d[11]);
    fd.width = d[16];
    fd.decimals = d[17];
    const std::string which = "field " + std::to_string(fields.size() + 1);
    if (fd.name.empty()) return bad(which + " has no name");
    const std::string label = which + " (" + fd.name + ")";
    if (fd.width == 0) return bad(label + " has width 0");
    switch (fd.type) {
      case 'C':
        break;
      case 'N':
      case 'F':
        // Decimals must be fewer than the width, so a numeric field of width 5 allows at most 4
        // decimals.
        if (fd.width > kMaxNumWidth || fd.decimals >= fd.width || fd.decimals > 15)
          return bad(label + " has an impossible width " + std::to_string(fd.width) + "," +
                     std::to_string(fd.decimals));
        break;
      case 'D':
        if (fd.width != 8) return bad(label + " is a date of width " + std::to_string(fd.width));
        break;
      case 'L':
        if (fd.width != 1) return bad(label + " is a logical of width " + std::to_string(fd.width));
        break;
      default:
        break;  // read and written as raw bytes
    }
    offsets.push_back(sum);
    sum += std::uint32_t(fd.width);
    fields.push_back(std::move(fd));
  }
  if (fields.empty()) return bad("it has no fields");
  if (sum != recLen)
    return bad("the record length " + std::to_string(recLen) + " disagrees with the fields (" +
               std::to_string(sum) + ")");

  out.version = h0[0];
  out.langDriver = h0[29];
  out.lastUpdate = {};
  // All-zero date bytes leave lastUpdate empty. A stored year byte of 5 gives 1905, which is below
  // 1980 and so becomes 2005.
  if (h0[1] || h0[2] || h0[3]) {
    int year = 1900 + h0[1];
    if (year < 1980) year += 100;  // writers that store the year in two digits
    out.lastUpdate = Date{year, h0[2], h0[3]};
  }
  out.count = hdrCount;
  out.headerLen = headerLen;
  out.recLen = recLen;
  out.fields = std::move(fields);
  out.offsets = std::move(offsets);
  return HeaderRead::Ok;
}

void putStamp(unsigned char* at, const Date& d, std::uint32_t count) {
  // The year is stored as years since 1900 clamped to one byte, so years before 1900 write 0 and
  // years after 2155 write 255.
  at[0] = (unsigned char)std::clamp(d.year - 1900, 0, 255);
  at[1] = (unsigned char)d.month;
  at[2] = (unsigned char)d.day;
  // Called with &h[1], this puts the count at bytes 4 to 7, where readHeader takes it.
  put32(at + 3, count);
}

std::vector<unsigned char> makeHeader(const std::vector<Field>& fields, unsigned char langDriver,
                                      std::uint32_t count) {
  // 32 fixed bytes, 32 per field and the terminator; recLen starts at 1 for the deletion flag, as
  // in readHeader's sum.
  const std::size_t headerLen = 32 + 32 * fields.size() + 1;
  std::uint32_t recLen = 1;
  for (const Field& f : fields) recLen += std::uint32_t(f.width);
  std::vector<unsigned char> h(headerLen, 0);
  // New files always get this version byte, which knownVersion accepts.
  h[0] = 0x03;
  putStamp(&h[1], Date::today(), count);
  put16(&h[8], std::uint32_t(headerLen));
  put16(&h[10], recLen);
  h[29] = langDriver;
  std::uint32_t offset = 1;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    unsigned char* d = &h[32 + 32 * i];
    const std::string& n = fields[i].name;
    // All eleven name bytes, as the reader takes them: a name that fills the
    // slot without a zero byte must come back whole.
    std::memcpy(d, n.data(), std::min<std::size_t>(n.size(), 11));
    d[11] = (unsigned char)fields[i].type;
    // Descriptor bytes 12 to 15 get the field's start in the record; readHeader does not read them
    // and works the offsets out from the widths.
    put32(d + 12, offset);
    d[16] = (unsigned char)fields[i].width;
    d[17] = (unsigned char)fields[i].decimals;
    offset += std::uint32_t(fields[i].width);
  }
  h[headerLen - 1] = kTerminator;
  return h;
}

}  // namespace kovrin::dbf::detail
