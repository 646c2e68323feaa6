/*
 * Wraps an open file in the operating system's own calls, with one implementation for Windows and
 * one for POSIX systems, picked at compile time. Reads and writes name their offset. Opening comes
 * in four kinds: an existing file under a shared or exclusive lock, a file created or emptied, a
 * new file that never takes a link, and a new file that replaces one no other program holds. Each
 * failure returns false with the reason in err. A hook set by setFileHook can make remove, read,
 * write, truncate and sync fail with a chosen error code before the system is asked, by the role
 * of the file.
 */
#include "dbf/osfile.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>
#include <vector>

#include "dbf/dbf.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace kovrin::dbf::detail {

namespace {

// Messages shared by both systems, so that the same situation reads alike on each.
const char* kInUse = "the file is in use by another program";
const char* kLinkThere = "a link is in its place";
const char* kFileThere = "another file is in its place";

#ifdef _WIN32
std::string lastError() {
  return std::error_code(int(GetLastError()), std::system_category()).message();
}

// Why CreateFileW failed. Windows refuses a folder with "access denied";
// say what it is, as the other systems do.
std::string openError(const std::filesystem::path& p) {
  // Taken first: GetFileAttributesW may change the last error, and SetLastError puts it back for
  // lastError.
  const DWORD code = GetLastError();
  if (code == ERROR_SHARING_VIOLATION) return kInUse;
  if (code == ERROR_ACCESS_DENIED) {
    const DWORD attr = GetFileAttributesW(p.c_str());
    if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_DIRECTORY))
      return "not a regular file";
  }
  SetLastError(code);
  return lastError();
}

// What stands at a name that was to be new; a link is never looked through.
std::string whatIsThere(const std::filesystem::path& p) {
  const DWORD attr = GetFileAttributesW(p.c_str());
  // A reparse point is reported as a link; anything else, a folder included, is another file.
  if (attr != INVALID_FILE_ATTRIBUTES && (attr & FILE_ATTRIBUTE_REPARSE_POINT)) return kLinkThere;
  return kFileThere;
}
#else
std::string lastError() {
  return std::error_code(errno, std::generic_category()).message();
}

// What stands at a name that was to be new; a link is never looked through.
std::string whatIsThere(const std::filesystem::path& p) {
  struct stat st {};
  // lstat rather than stat: a link is reported as itself, even one to nothing.
  if (lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return kLinkThere;
  return kFileThere;
}

bool isRegular(int fd, std::string& err) {
  struct stat st {};
  if (fstat(fd, &st) != 0) {
    err = lastError();
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    err = "not a regular file";
    return false;
  }
  return true;
}

// flock keeps out other descriptors in this process and other programs that
// use flock; the open-file-description lock does the same towards programs
// that lock with fcntl (Wine, office suites). Both fail at once when taken.
bool lockFd(int fd, bool exclusive, bool writable, std::string& err) {
  if (flock(fd, (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0) {
    err = (errno == EWOULDBLOCK) ? kInUse : lastError();
    return false;
  }
#ifdef F_OFD_SETLK
  struct flock fl {};
  // A write lock needs a descriptor open for writing, so a read-only exclusive open takes a read
  // lock. The zeroed struct covers the whole file.
  fl.l_type = (exclusive && writable) ? F_WRLCK : F_RDLCK;
  fl.l_whence = SEEK_SET;
  // EINVAL is not treated as a failure here, so the flock lock taken above stands alone.
  if (fcntl(fd, F_OFD_SETLK, &fl) != 0 && errno != EINVAL) {
    err = (errno == EAGAIN || errno == EACCES) ? kInUse : lastError();
    return false;
  }
#endif
  return true;
}
#endif

// No hook means no injected failures.
test_hooks::FileHook g_fileHook = nullptr;

const char* roleName(Role r) {
  switch (r) {
    case Role::Table:
      return "table";
    case Role::Journal:
      return "journal";
    case Role::Memo:
      return "memo";
    case Role::Index:
      return "index";
    case Role::Copy:
      return "copy";
    case Role::Folder:
      return "folder";
  }
  return "";
}

// The test seam: an error the hook asks for, as the system would give it.
bool injected(test_hooks::FileOp op, Role role, std::string& err) {
  // The hook returns an error code for the operation and role, and zero lets the operation go
  // ahead; err then reads as the system's message for that code.
  if (!g_fileHook) return false;
  const int e = g_fileHook(op, roleName(role));
  if (e == 0) return false;
  err = std::error_code(e, std::generic_category()).message();
  return true;
}

using Op = test_hooks::FileOp;

}  // namespace

bool OsFile::remove(const std::filesystem::path& p, Role role, std::string& err) {
  if (injected(Op::Remove, role, err)) return false;
  std::error_code ec;
  // A name that is not there counts as removed: remove then returns false with no error.
  if (std::filesystem::remove(p, ec) || !ec) return true;
  err = ec.message();
  return false;
}

OsFile::OsFile(OsFile&& o) noexcept {
  *this = std::move(o);
}

// Closes this object's own file first. The source is left closed and not writable, so only one
// object ever closes the handle.
OsFile& OsFile::operator=(OsFile&& o) noexcept {
  if (this != &o) {
    close();
#ifdef _WIN32
    m_h = std::exchange(o.m_h, nullptr);
#else
    m_fd = std::exchange(o.m_fd, -1);
#endif
    m_writable = std::exchange(o.m_writable, false);
    m_role = o.m_role;
  }
  return *this;
}

#ifdef _WIN32

bool OsFile::isOpen() const {
  return m_h != nullptr;
}

bool OsFile::openExisting(const std::filesystem::path& p, Lock lock, std::string& err) {
  close();
  // The share mode is Windows' own lock: none for exclusive keeps every
  // other opener out; read and write sharing lets shared openers in.
  const DWORD share = lock == Lock::Exclusive ? 0 : (FILE_SHARE_READ | FILE_SHARE_WRITE);
  // The share mode is the only lock taken on Windows; a second CreateFileW that conflicts with it
  // fails as a sharing violation.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, share, nullptr, OPEN_EXISTING,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  bool writable = true;
  // Access denied on a read-write open is tried again read-only, and the file is marked not
  // writable.
  if (h == INVALID_HANDLE_VALUE && GetLastError() == ERROR_ACCESS_DENIED) {
    h = CreateFileW(p.c_str(), GENERIC_READ, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                    nullptr);
    writable = false;
  }
  if (h == INVALID_HANDLE_VALUE) {
    err = openError(p);
    return false;
  }
  // Pipes, consoles and devices are refused; only a disk file is taken.
  if (GetFileType(h) != FILE_TYPE_DISK) {
    CloseHandle(h);
    err = "not a regular file";
    return false;
  }
  m_h = h;
  m_writable = writable;
  return true;
}

bool OsFile::createTruncate(const std::filesystem::path& p, std::string& err) {
  close();
  // OPEN_ALWAYS opens the file or makes it. Emptying it through truncate passes it through the
  // test hook, and a failure closes the handle again.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    err = openError(p);
    return false;
  }
  m_h = h;
  m_writable = true;
  if (!truncate(0, err)) {
    close();
    return false;
  }
  return true;
}

bool OsFile::createNew(const std::filesystem::path& p, std::string& err) {
  close();
  // The reparse point itself, should one be there: never what it points to.
  HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    err = code == ERROR_FILE_EXISTS || code == ERROR_ALREADY_EXISTS ? whatIsThere(p) : openError(p);
    return false;
  }
  m_h = h;
  m_writable = true;
  return true;
}

// An existing name is first opened sharing nothing, which fails while another program holds the
// file. It is then deleted by name, and createNew makes the file anew, failing if something took
// the name in between.
bool OsFile::createReplacing(const std::filesystem::path& p, std::string& err) {
  close();
  const DWORD attr = GetFileAttributesW(p.c_str());
  if (attr != INVALID_FILE_ATTRIBUTES) {
    if (attr & FILE_ATTRIBUTE_REPARSE_POINT) return err = kLinkThere, false;
    if (attr & FILE_ATTRIBUTE_DIRECTORY) return err = "not a regular file", false;
    // Held by another program, it stays: an open that shares nothing fails.
    HANDLE h = CreateFileW(p.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      err = openError(p);
      return false;
    }
    CloseHandle(h);
    // Removes the name, whatever took it meanwhile, never a link's target.
    if (!DeleteFileW(p.c_str()) && GetLastError() != ERROR_FILE_NOT_FOUND) {
      err = openError(p);
      return false;
    }
  }
  return createNew(p, err);
}

bool OsFile::readAt(std::uint64_t off, void* buf, std::size_t n, std::size_t& got,
                    std::string& err) {
  got = 0;
  if (injected(Op::Read, m_role, err)) return false;
  auto* p = static_cast<char*>(buf);
  while (got < n) {
    OVERLAPPED ov{};
    const std::uint64_t at = off + got;
    ov.Offset = DWORD(at & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(at >> 32);
    // ReadFile takes a DWORD count, so a read goes in pieces of at most 1 GiB, each with its
    // 64-bit offset split in two.
    const DWORD want = DWORD(std::min<std::size_t>(n - got, 1u << 30));
    DWORD did = 0;
    if (!ReadFile(HANDLE(m_h), p + got, want, &did, &ov)) {
      // End of file is no failure: got then tells how much was read.
      if (GetLastError() == ERROR_HANDLE_EOF) return true;
      err = lastError();
      return false;
    }
    if (did == 0) return true;
    got += did;
  }
  return true;
}

bool OsFile::writeAt(std::uint64_t off, const void* buf, std::size_t n, std::string& err) {
  if (injected(Op::Write, m_role, err)) return false;
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    OVERLAPPED ov{};
    const std::uint64_t at = off + done;
    ov.Offset = DWORD(at & 0xFFFFFFFFu);
    ov.OffsetHigh = DWORD(at >> 32);
    const DWORD want = DWORD(std::min<std::size_t>(n - done, 1u << 30));
    DWORD did = 0;
    // A write that moves no bytes is a failure; without that check the loop would never end.
    if (!WriteFile(HANDLE(m_h), p + done, want, &did, &ov) || did == 0) {
      err = lastError();
      return false;
    }
    done += did;
  }
  return true;
}

void OsFile::startWriteOut(std::uint64_t, std::size_t) {}

bool OsFile::size(std::uint64_t& out, std::string& err) {
  LARGE_INTEGER s{};
  if (!GetFileSizeEx(HANDLE(m_h), &s)) {
    err = lastError();
    return false;
  }
  out = std::uint64_t(s.QuadPart);
  return true;
}

// changed stays zero on Windows, and modified is the last-write FILETIME taken as one number.
bool OsFile::state(State& out, std::string& err) {
  // The handle's own record: one call, as cheap as a size.
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(HANDLE(m_h), &info)) {
    err = lastError();
    return false;
  }
  out.size = (std::uint64_t(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  out.modified = std::int64_t((std::uint64_t(info.ftLastWriteTime.dwHighDateTime) << 32) |
                              info.ftLastWriteTime.dwLowDateTime);
  out.changed = 0;
  return true;
}

bool OsFile::truncate(std::uint64_t len, std::string& err) {
  if (injected(Op::Truncate, m_role, err)) return false;
  LARGE_INTEGER at{};
  at.QuadPart = LONGLONG(len);
  // readAt and writeAt give their own offsets, so moving the file pointer here affects neither.
  if (!SetFilePointerEx(HANDLE(m_h), at, nullptr, FILE_BEGIN) || !SetEndOfFile(HANDLE(m_h))) {
    err = lastError();
    return false;
  }
  return true;
}

bool OsFile::sync(std::string& err) {
  if (injected(Op::Sync, m_role, err)) return false;
  if (!FlushFileBuffers(HANDLE(m_h))) {
    err = lastError();
    return false;
  }
  return true;
}

// Windows gets no folder flush here; only the test hook can fail it.
bool OsFile::syncFolder(const std::filesystem::path&, std::string& err) {
  return !injected(Op::Sync, Role::Folder, err);
}

void OsFile::close() {
  if (m_h) CloseHandle(HANDLE(m_h));
  m_h = nullptr;
  m_writable = false;
}

#else

bool OsFile::isOpen() const {
  return m_fd >= 0;
}

bool OsFile::openExisting(const std::filesystem::path& p, Lock lock, std::string& err) {
  close();
  bool writable = true;
  int fd = ::open(p.c_str(), O_RDWR | O_CLOEXEC);
  // A file that cannot be opened for writing (access, read-only file system, permission) is opened
  // read-only instead.
  if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EPERM)) {
    fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
    writable = false;
  }
  if (fd < 0) {
    err = errno == EISDIR ? "not a regular file" : lastError();
    return false;
  }
  // A descriptor that is no regular file, or that cannot be locked, is closed again, so no
  // descriptor outlives a failed open.
  if (!isRegular(fd, err) || !lockFd(fd, lock == Lock::Exclusive, writable, err)) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_writable = writable;
  return true;
}

bool OsFile::createTruncate(const std::filesystem::path& p, std::string& err) {
  close();
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno == EISDIR ? "not a regular file" : lastError();
    return false;
  }
  // The lock is taken before ftruncate, so a file another locker holds is refused, not emptied.
  if (!isRegular(fd, err) || !lockFd(fd, true, true, err)) {
    ::close(fd);
    return false;
  }
  if (ftruncate(fd, 0) != 0) {
    err = lastError();
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_writable = true;
  return true;
}

bool OsFile::createNew(const std::filesystem::path& p, std::string& err) {
  close();
  // O_EXCL takes no link, not even one to nothing, as the new file.
  const int fd = ::open(p.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  if (fd < 0) {
    err = errno == EEXIST ? whatIsThere(p) : lastError();
    return false;
  }
  // O_EXCL guarantees a regular file of its own was just made, so no isRegular check is needed.
  if (!lockFd(fd, true, true, err)) {
    ::close(fd);
    return false;
  }
  m_fd = fd;
  m_writable = true;
  return true;
}

bool OsFile::createReplacing(const std::filesystem::path& p, std::string& err) {
  close();
  // O_NOFOLLOW makes a link fail with ELOOP, and O_NONBLOCK keeps the open of a FIFO from waiting.
  // A name that is not there goes straight to createNew.
  const int fd = ::open(p.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0 && errno != ENOENT) {
    err = errno == ELOOP ? kLinkThere : errno == EISDIR ? "not a regular file" : lastError();
    return false;
  }
  if (fd >= 0) {
    // Held by another program, it stays; ours to take, only its name goes
    // (whatever took the name meanwhile: unlink never follows a link).
    const bool gone = isRegular(fd, err) && lockFd(fd, true, true, err) &&
                      (::unlink(p.c_str()) == 0 || errno == ENOENT || (err = lastError(), false));
    ::close(fd);
    if (!gone) return false;
  }
  return createNew(p, err);
}

bool OsFile::readAt(std::uint64_t off, void* buf, std::size_t n, std::size_t& got,
                    std::string& err) {
  got = 0;
  if (injected(Op::Read, m_role, err)) return false;
  auto* p = static_cast<char*>(buf);
  while (got < n) {
    const ssize_t r = pread(m_fd, p + got, n - got, off_t(off + got));
    if (r < 0) {
      // A read interrupted by a signal is tried again; a read of zero bytes is the end of the
      // file, with got short of n.
      if (errno == EINTR) continue;
      err = lastError();
      return false;
    }
    if (r == 0) break;
    got += std::size_t(r);
  }
  return true;
}

bool OsFile::writeAt(std::uint64_t off, const void* buf, std::size_t n, std::string& err) {
  if (injected(Op::Write, m_role, err)) return false;
  const auto* p = static_cast<const char*>(buf);
  std::size_t done = 0;
  while (done < n) {
    // pwrite may write fewer bytes than asked, so the loop goes on from where it stopped.
    const ssize_t r = pwrite(m_fd, p + done, n - done, off_t(off + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      err = lastError();
      return false;
    }
    done += std::size_t(r);
  }
  return true;
}

void OsFile::startWriteOut(std::uint64_t off, std::size_t n) {
#ifdef __linux__
  // Starts writing the range out without waiting for it to finish; it is only a hint, with its
  // result ignored, and sync is still what makes the data durable.
  if (m_fd >= 0 && n > 0) ::sync_file_range(m_fd, off64_t(off), off64_t(n), SYNC_FILE_RANGE_WRITE);
#else
  (void)off;
  (void)n;
#endif
}

bool OsFile::size(std::uint64_t& out, std::string& err) {
  struct stat st {};
  if (fstat(m_fd, &st) != 0) {
    err = lastError();
    return false;
  }
  out = std::uint64_t(st.st_size);
  return true;
}

bool OsFile::state(State& out, std::string& err) {
  struct stat st {};
  if (fstat(m_fd, &st) != 0) {
    err = lastError();
    return false;
  }
  out.size = std::uint64_t(st.st_size);
  // The status change time as well: a program that puts the modification
  // time back (cp -p, touch -r) cannot put that one back.
  out.modified = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  out.changed = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return true;
}

bool OsFile::truncate(std::uint64_t len, std::string& err) {
  if (injected(Op::Truncate, m_role, err)) return false;
  if (ftruncate(m_fd, off_t(len)) != 0) {
    err = lastError();
    return false;
  }
  return true;
}

bool OsFile::sync(std::string& err) {
  if (injected(Op::Sync, m_role, err)) return false;
  if (fsync(m_fd) != 0) {
    err = lastError();
    return false;
  }
  return true;
}

bool OsFile::syncFolder(const std::filesystem::path& dir, std::string& err) {
  if (injected(Op::Sync, Role::Folder, err)) return false;
  // An empty folder means the current one, as for a bare file name.
  const std::filesystem::path d = dir.empty() ? std::filesystem::path(".") : dir;
  const int dfd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dfd < 0) {
    err = "cannot open the folder " + d.string() + ": " + lastError();
    return false;
  }
  // Some file systems cannot sync a folder at all; that is no failure.
  const bool ok = fsync(dfd) == 0 || errno == EINVAL || errno == ENOTSUP;
  if (!ok) err = "cannot sync the folder " + d.string() + ": " + lastError();
  ::close(dfd);
  return ok;
}

void OsFile::close() {
  if (m_fd >= 0) ::close(m_fd);  // releases both locks
  m_fd = -1;
  m_writable = false;
}

#endif

}  // namespace kovrin::dbf::detail

namespace kovrin::dbf::test_hooks {
// A null hook turns injection off again.
void setFileHook(FileHook hook) {
  detail::g_fileHook = hook;
}
}  // namespace kovrin::dbf::test_hooks
