#pragma once

// The header of a table file as Table::open reads it: a plain function over
// the file's bytes, so that the fuzzer reaches it directly. Internal to the
// library.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dbf/dbf.h"

namespace kovrin::dbf::detail {

constexpr unsigned char kTerminator = 0x0D;

// What the header says.
struct Header {
  unsigned char version = 0;
  unsigned char langDriver = 0;
  std::uint32_t count = 0;  // as stated; the file may hold fewer records
  std::uint32_t headerLen = 0;
  std::uint32_t recLen = 0;  // deletion flag included
  Date lastUpdate;
  std::vector<Field> fields;
  std::vector<std::uint32_t> offsets;  // each field's start in the record
};

// dBase III (with or without memo), dBase IV, FoxPro: the same header and
// descriptor layout.
bool knownVersion(unsigned char v);

enum class HeaderRead { Ok, ReadFailed, Bad };
// n bytes at off into buf; false, and why, when they cannot all be read.
using ReadAt = std::function<bool(std::uint64_t off, void* buf, std::size_t n, std::string& why)>;
// Reads and checks the header of a file of fileSize bytes: Ok with out
// filled; ReadFailed when a read failed; Bad when it is no table this
// library reads. why says what went wrong.
HeaderRead readHeader(const ReadAt& read, std::uint64_t fileSize, Header& out, std::string& why);

}  // namespace kovrin::dbf::detail
