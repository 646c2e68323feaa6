#pragma once

// Whether a table's path still leads to the file that was opened under it.
// The open table goes on reading and writing the file it holds even when
// the name was removed, renamed or given to another file meanwhile; a write
// then would reach nothing the user will ever find again.

#include <QString>
#include <cstdint>

namespace kovrin {

class TableFile {
 public:
  // Notes which file the path leads to now.
  explicit TableFile(const QString& path);
  // True while the path leads to that same file.
  bool stillThere() const;

 private:
  struct Id {
    bool found = false;
    std::uint64_t device = 0, inode = 0;
  };
  static Id idOf(const QString& path);

  QString m_path;
  Id m_id;
};

}  // namespace kovrin
