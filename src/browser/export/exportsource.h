#pragma once

#include <QList>
#include <QStringList>

#include "dbf/dbf.h"

namespace kovrin {
class TMyBrowse;  // not used by you
// What an export reads from the browse.
class ExportSource {
 public:
  virtual ~ExportSource() = default;
  virtual bool locked() const = 0;             // lLocked
  virtual QStringList headers() const = 0;     // aHeaders
  virtual QStringList fields() const = 0;      // aFields (field names)
  virtual QList<int> columnOrder() const = 0;  // ColumnOrder: 1-based column per display position
  virtual int recCount() = 0;                  // RecCount, refreshed at goTop
  virtual void goTop() = 0;                    // GoTop
  virtual void dbSkip() = 0;                   // DbSkip
  virtual bool eof() const = 0;                // Eof
  virtual dbf::Table& workArea() = 0;          // the work area whose current record is read
  virtual void refresh() = 0;                  // Refresh
  virtual void setFocusToGrid() = 0;           // SetFocus
};
}  // namespace kovrin
