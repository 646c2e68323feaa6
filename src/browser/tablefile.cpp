#include "browser/tablefile.h"

#include <QFile>

#ifdef _WIN32
#include <filesystem>

#include "common/fspath.h"
#else
#include <sys/stat.h>
#endif

namespace kovrin {

TableFile::TableFile(const QString& path) : m_path(path), m_id(idOf(path)) {}

TableFile::Id TableFile::idOf(const QString& path) {
  Id id;
#ifdef _WIN32
  // A file held open there cannot be removed or renamed; what is left to
  // see is whether the name still exists.
  std::error_code ec;
  id.found = std::filesystem::exists(fsPath(path), ec);
#else
  // Through a symbolic link to its target, as the table was opened.
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) == 0) {
    id.found = true;
    id.device = std::uint64_t(st.st_dev);
    id.inode = std::uint64_t(st.st_ino);
  }
#endif
  return id;
}

bool TableFile::stillThere() const {
  const Id now = idOf(m_path);
  return m_id.found && now.found && now.device == m_id.device && now.inode == m_id.inode;
}

}  // namespace kovrin
