#pragma once

// A LibreOffice of the test's own: headless, with a profile folder of its
// own, started and killed by the test, and a UNO connection to it through
// which the test reads back what an export wrote.

#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>
#include <vector>

#include "browser/export/exporter.h"

namespace kovrin::test {

// One cell as read back.
struct SheetCell {
  enum class Type { Empty, Value, Text, Formula };
  Type type = Type::Empty;
  QString string;  // getString(); for a formula cell its result
  double value = 0;
  QString formula;
  int numberFormat = 0;
  float weight = 0;  // CharWeight
  QString font;      // CharFontName
};

// A spreadsheet document of the office, as read back.
struct SheetDoc {
  int sheets = 0;
  // getCellByPosition(col, row), both from 0.
  std::function<SheetCell(int col, int row)> cell;
  // Whether column c has OptimalWidth set.
  std::function<bool(int col)> optimalWidth;
  // Protects the sheet: the office refuses writes into it from then on.
  std::function<void()> protect;
};

class PrivateOffice {
 public:
  PrivateOffice();
  ~PrivateOffice();  // kills the office and everything it started

  // Starts the office and waits (at most timeoutMs) until it answers.
  bool start(int timeoutMs = 90000);
  QString error() const { return m_error; }
  // Settings under which the export reaches this office.
  CalcSettings settings() const;

  // Spreadsheet documents open now, in the office's order.
  int spreadsheetCount();
  // The spreadsheet document that opened since the last call, read back;
  // sheets 0 when there is none.
  SheetDoc newSpreadsheet();
  // Closes every open document (the test's own cleaning).
  void closeAll();
  // Kills the office at once, as a crash would.
  void kill() { killStragglers(); }

  // Sheets of a new document of this office (three, as it is set up).
  int newDocumentSheets();

  // Writes `cells` single string cells, one call per cell, into a new
  // document: what an export cost one cell at a time.
  double cellByCellSeconds(int rows, int cols);

 private:
  struct Uno;
  std::unique_ptr<Uno> m_uno;
  QTemporaryDir m_dir;
  QProcess m_process;
  QString m_pipe;
  QString m_error;
  void killStragglers();
};

}  // namespace kovrin::test
