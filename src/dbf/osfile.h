#pragma once

// The few file calls the table library needs, with the platform's locks.
// Internal to the library.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kovrin::dbf::detail {

// What a file is to the library, for the test seam (test_hooks::setFileHook).
enum class Role { Table, Journal, Memo, Index, Copy, Folder };

class OsFile {
 public:
  enum class Lock { Shared, Exclusive };

  // The seam's name for this file; a table's by default.
  void setRole(Role r) { m_role = r; }

  OsFile() = default;
  ~OsFile() { close(); }
  OsFile(const OsFile&) = delete;
  OsFile& operator=(const OsFile&) = delete;
  OsFile(OsFile&& o) noexcept;
  OsFile& operator=(OsFile&& o) noexcept;

  // Opens an existing regular file for reading and writing, or read-only
  // when writing is not allowed, and takes the lock without waiting.
  bool openExisting(const std::filesystem::path& p, Lock lock, std::string& err);
  // Opens or creates a file for writing, takes the exclusive lock, and only
  // then empties it, so that a file held by someone else is left alone.
  bool createTruncate(const std::filesystem::path& p, std::string& err);
  // Makes p as a new file for reading and writing, locked exclusively. It
  // must not be there yet: a link (never followed) or another file in its
  // place fails, and err says which.
  bool createNew(const std::filesystem::path& p, std::string& err);
  // As createNew, for a name of our own that an earlier run may have left
  // behind: a regular file there (not held by another program) loses that
  // name first, so its bytes, or those of a file it is a hard link of, are
  // never written over. A link there, or anything but a regular file,
  // fails, as does whatever takes the name before the new file does.
  bool createReplacing(const std::filesystem::path& p, std::string& err);

  bool isOpen() const;
  bool writable() const { return m_writable; }
  // Reads up to n bytes at off; got receives what was read (short at the end).
  bool readAt(std::uint64_t off, void* buf, std::size_t n, std::size_t& got, std::string& err);
  bool writeAt(std::uint64_t off, const void* buf, std::size_t n, std::string& err);
  bool size(std::uint64_t& out, std::string& err);
  // What the system says of the file now: its size and the times of its last
  // change, to the nanosecond where it keeps them. Another program that wrote
  // the file meanwhile changed at least one of them.
  struct State {
    std::uint64_t size = 0;
    std::int64_t modified = 0, changed = 0;
    friend bool operator==(const State&, const State&) = default;
  };
  bool state(State& out, std::string& err);
  bool truncate(std::uint64_t len, std::string& err);
  // Waits until what was written is on the disk.
  bool sync(std::string& err);
  // Starts writing [off, off + n) out to the disk and returns at once, so that
  // a flush elsewhere does not have to wait for these bytes; nothing happens
  // where the system has no such call.
  void startWriteOut(std::uint64_t off, std::size_t n);
  void close();
  // Waits until the folder's entries (a file made or removed in it) are on
  // the disk; true where the system has no such call.
  static bool syncFolder(const std::filesystem::path& dir, std::string& err);
  // Removes a file; false (and why) when it was there and could not go.
  static bool remove(const std::filesystem::path& p, Role role, std::string& err);

 private:
#ifdef _WIN32
  void* m_h = nullptr;  // HANDLE
#else
  int m_fd = -1;
#endif
  bool m_writable = false;
  Role m_role = Role::Table;
};

}  // namespace kovrin::dbf::detail
