/*
 * Shared helpers for the table library's tests: whole-file byte reads and writes, little-endian
 * readers for header fields, a trimmer for right-padded fields, a pipe to python3 on POSIX, and
 * the DbfTest fixture. SetUp gives each test its own temporary folder, path() resolves names
 * inside it, and TearDown closes every work area, selects area 1 and deletes the folder. The
 * global work areas therefore start each test closed with area 1 selected. makeTable and column
 * are the usual ways the tests build a two-field table and read one field back in visible order.
 */
#pragma once

// What the table library's tests share: byte helpers, python3-dbf, and the
// fixture with its temporary folder.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "dbf/dbf.h"

namespace kovrin::dbf {

namespace fs = std::filesystem;
using Bytes = std::string;

inline Bytes readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void writeBytes(const fs::path& p, const Bytes& b) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out.write(b.data(), std::streamsize(b.size()));
}

// The casts through unsigned char keep bytes above 0x7F from sign-extending into the higher bits;
// bytes 02 00 00 00 give 2.
inline std::uint32_t le32(const Bytes& b, std::size_t at) {
  return std::uint32_t((unsigned char)b[at]) | (std::uint32_t((unsigned char)b[at + 1]) << 8) |
         (std::uint32_t((unsigned char)b[at + 2]) << 16) |
         (std::uint32_t((unsigned char)b[at + 3]) << 24);
}
inline std::uint32_t le16(const Bytes& b, std::size_t at) {
  return std::uint32_t((unsigned char)b[at]) | (std::uint32_t((unsigned char)b[at + 1]) << 8);
}

// Only trailing blanks go, since fields are padded on the right; leading blanks are kept.
inline std::string trimmed(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

#ifndef _WIN32
// Runs a python3-dbf script with the given arguments; its output, and its
// exit status in *status.
inline std::string runPython(const fs::path& script, const std::vector<fs::path>& args,
                             int* status) {
  std::string cmd = "/usr/bin/python3 '" + script.string() + "'";
  for (const fs::path& a : args) cmd += " '" + a.string() + "'";
  // Standard error is merged in, so a failing script's traceback ends up in the returned text.
  cmd += " 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  // popen failed: status -1 and no output.
  if (!pipe) return *status = -1, "";
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  *status = pclose(pipe);
  return out;
}
#endif

class DbfTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The random number keeps separate runs apart and the counter keeps tests within one run
    // apart.
    static int serial = 0;
    m_dir = fs::temp_directory_path() / ("kovrin-dbf-" + std::to_string(std::random_device{}()) +
                                         "-" + std::to_string(++serial));
    fs::create_directories(m_dir);
  }
  void TearDown() override {
    // Work areas are global, so they are closed and area 1 reselected before the folder is
    // removed.
    closeAll();
    select(1);
    std::error_code ec;
    // The error_code overload does not throw, so a folder that cannot be removed does not fail the
    // test.
    fs::remove_all(m_dir, ec);
  }
  fs::path path(const std::string& name) const { return m_dir / name; }

  // A manager-like table with one text key field and a second field.
  fs::path makeTable(const std::string& name,
                     const std::vector<std::pair<std::string, std::string>>& rows, int w1 = 15,
                     int w2 = 15) {
    const fs::path p = path(name);
    std::string err;
    // Field 1 is the key, field 2 the second column, both of width 15 unless the caller says
    // otherwise.
    EXPECT_TRUE(create(p, {{"RUFZEICHEN", 'C', w1, 0}, {"MANAGER", 'C', w2, 0}}, &err)) << err;
    Table t;
    EXPECT_TRUE(t.open(p, Share::Exclusive)) << t.error();
    for (const auto& [a, b] : rows) {
      EXPECT_TRUE(t.append());
      EXPECT_TRUE(t.fieldPut(1, a));
      EXPECT_TRUE(t.fieldPut(2, b));
    }
    EXPECT_TRUE(t.close());
    return p;
  }

  std::vector<std::string> column(Table& t, int pos) {
    std::vector<std::string> out;
    // Walks the visible order from the top, so hiding, a filter and a controlling index all shape
    // the list.
    for (t.goTop(); !t.eof(); t.skip()) out.push_back(trimmed(t.fieldGet(pos)));
    return out;
  }

  fs::path m_dir;
};

}  // namespace kovrin::dbf
