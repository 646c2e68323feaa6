#pragma once

// The seam between the sheet layout and a spreadsheet application. The
// layout (which cells, in which order) lives in export.cpp; a backend only
// knows how to talk to its application. The Calc backend is a plugin loaded
// at run time, so this header is all it shares with the program.

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace kovrin {

// One value on its way into a cell, by how the backend writes it.
struct Cell {
  enum class Kind {
    None,      // no value: the cell is left alone
    Text,      // character field, padded as stored
    Number,    // numeric field
    Logical,   // logical field
    Date,      // date field; a null `date` is the empty date
    DateTime,  // date-and-time field: `dateTime`, and as `text` for setString
    Formula,   // any other field type (memo texts among them), handed over as written
  };
  Kind kind = Kind::None;
  QString text;
  double number = 0;
  bool logical = false;
  QDate date;
  QDateTime dateTime;  // null for an empty value
};

// The box an export ends with when a backend fails.
struct ExportFailure {
  QString text;
  QString title;
};

// One export into a new document. Rows and columns count from 1. Every call
// returns false when the application failed; failure() then holds the box.
class Exporter {
 public:
  virtual ~Exporter() = default;
  // Starts (or reaches) the application and opens a new, visible document
  // with a single sheet in Arial 10.
  virtual bool start() = 0;
  // Bold text cells in one row, from column A.
  virtual bool writeBold(int row, const QStringList& texts) = 0;
  // One record's cells in one row, from column A.
  virtual bool writeRow(int row, const std::vector<Cell>& cells) = 0;
  // Fits the width of the first `columns` columns to their contents.
  virtual bool fitColumns(int columns) = 0;
  // Lets the document go; it stays open in the application.
  virtual bool end() = 0;
  virtual ExportFailure failure() const = 0;
};

// How the Calc backend reaches an office. The defaults start (or join) the
// installed LibreOffice; tests point it at a private one.
struct CalcSettings {
  QString pluginFile;      // empty: the plugin beside the program
  QString officeProgram;   // empty: soffice of the office the plugin was built for
  QStringList officeArgs;  // added to the arguments of a started office
  int connectTimeoutMs = 60000;
};

// The plugin's one entry point: a new exporter (owned by the caller).
using CalcExporterFactory = Exporter* (*)(const CalcSettings& settings);
inline constexpr const char* kCalcFactorySymbol = "kovrinCreateCalcExporter";

// Fixed English box texts of the exports.
inline constexpr const char* kNoExcel = "MS Excel not available.";
inline constexpr const char* kNoOffice =
    "Error: OpenOffice not available.\r\nCould not start service manager.";
inline constexpr const char* kNoDesktop = "Error: OpenOffice Desktop not available.";
inline constexpr const char* kNoCalc = "Error: OpenOffice Calc not available.";
inline constexpr const char* kErrorTitle = "Error";

}  // namespace kovrin
