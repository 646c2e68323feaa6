/*
 * Drives Excel through its COM automation interface on Windows; elsewhere it supplies an exporter
 * whose every call fails with the kNoExcel box. start() creates the Excel.Application control,
 * shows it maximized, adds a workbook and keeps the active sheet. writeBold, writeRow and
 * fitColumns then address that sheet with 1-based rows and columns, the same counting the Exporter
 * uses. Exceptions from the application and the sheet are gathered by watch(), and each call ends
 * in ok(), which reports the first of them as the failure.
 */
#include "browser/export/export.h"

#ifdef Q_OS_WIN
#include <ActiveQt/QAxObject>
#include <QDateTime>
#endif

namespace kovrin {

#ifdef Q_OS_WIN

namespace {

// Excel through its COM automation interface. A failing call shows as an
// exception text on the object (the exception signal) or a null result.
class ExcelExporter : public Exporter {
 public:
  ~ExcelExporter() override {
    // Releasing leaves Excel open with the new workbook.
    delete m_sheet;
    delete m_app;
  }

  bool start() override {
    m_app = new QAxObject;
    if (!m_app->setControl(QStringLiteral("Excel.Application"))) {
      m_failure = {QString::fromLatin1(kNoExcel), QString::fromLatin1(kErrorTitle)};
      return false;
    }
    watch(m_app);
    m_app->setProperty("Visible", true);
    // Excel's own value for a maximized window.
    m_app->setProperty("WindowState", -4137);
    // Without a Workbooks object no workbook is added. A missing ActiveSheet is then caught on the
    // next lines.
    if (QAxObject* books = m_app->querySubObject("Workbooks")) books->dynamicCall("Add()");
    m_sheet = m_app->querySubObject("ActiveSheet");
    if (!m_sheet) return later();
    watch(m_sheet);
    QAxObject* cells = m_sheet->querySubObject("Cells");
    // Setting the font on the whole Cells range gives every cell Arial 10 before any value goes
    // in.
    QAxObject* font = cells ? cells->querySubObject("Font") : nullptr;
    if (!font) return later();
    font->setProperty("Name", QStringLiteral("Arial"));
    font->setProperty("Size", 10);
    return ok();
  }

  bool writeBold(int row, const QStringList& texts) override {
    for (int k = 0; k < texts.size(); ++k) {
      // Excel counts rows and columns from 1, like the Exporter, so only the 0-based k needs the +
      // 1. Row 4 with k = 0 is cell A4.
      QAxObject* cell = m_sheet->querySubObject("Cells(int,int)", row, k + 1);
      if (!cell) return later();
      cell->setProperty("Value", texts[k]);
      QAxObject* font = cell->querySubObject("Font");
      if (!font) return later();
      font->setProperty("Bold", true);
    }
    // The title goes in last; the user starts at A1.
    if (row == 1) {
      if (QAxObject* a1 = m_sheet->querySubObject("Cells(int,int)", 1, 1))
        a1->dynamicCall("Select()");
    }
    return ok();
  }

  bool writeRow(int row, const std::vector<Cell>& cells) override {
    for (size_t k = 0; k < cells.size(); ++k) {
      const Cell& c = cells[k];
      QVariant v;
      switch (c.kind) {
        case Cell::Kind::Text:
          // Every text gets a leading apostrophe, so Excel keeps it as text instead of reading a
          // number or a date out of it.
          v = QStringLiteral("'") + c.text;
          break;
        case Cell::Kind::Number:
          v = c.number;
          break;
        case Cell::Kind::Logical:
          v = c.logical;
          break;
        case Cell::Kind::Date:
          // An empty date or date-time skips its cell, leaving it blank. A date goes in as
          // midnight of its day.
          if (c.date.isNull()) continue;
          v = c.date.startOfDay();
          break;
        case Cell::Kind::DateTime:
          if (c.dateTime.isNull()) continue;
          v = c.dateTime;
          break;
        case Cell::Kind::Formula:
          v = c.text;
          break;
        case Cell::Kind::None:
          break;
      }
      QAxObject* cell = m_sheet->querySubObject("Cells(int,int)", row, int(k) + 1);
      if (!cell) return later();
      cell->setProperty("Value", v);
    }
    return ok();
  }

  bool fitColumns(int columns) override {
    // Columns(k) runs from 1 to columns, fitting column A onward.
    for (int k = 1; k <= columns; ++k) {
      QAxObject* col = m_sheet->querySubObject("Columns(int)", k);
      if (!col) return later();
      col->dynamicCall("AutoFit()");
    }
    return ok();
  }

  bool end() override { return ok(); }
  ExportFailure failure() const override { return m_failure; }

 private:
  void watch(QAxObject* o) {
    QObject::connect(o, &QAxObject::exception,
                     [this](int, const QString& source, const QString& desc, const QString&) {
                       if (m_error.isEmpty()) m_error = source + QStringLiteral(": ") + desc;
                     });
  }
  // later() always returns false. So ok() is true only while no exception has been recorded, and
  // otherwise it also fills the failure box.
  bool ok() { return m_error.isEmpty() || later(); }
  bool later() {
    m_failure = {QStringLiteral("Error: the export to MS Excel stopped.\r\n") + m_error,
                 QString::fromLatin1(kErrorTitle)};
    return false;
  }

  QAxObject* m_app = nullptr;
  QAxObject* m_sheet = nullptr;
  QString m_error;
  ExportFailure m_failure;
};

}  // namespace

std::unique_ptr<Exporter> makeExcelExporter() {
  return std::make_unique<ExcelExporter>();
}

#else

namespace {

// Excel exists only on Windows.
class NoExcel : public Exporter {
 public:
  bool start() override { return false; }
  bool writeBold(int, const QStringList&) override { return false; }
  bool writeRow(int, const std::vector<Cell>&) override { return false; }
  bool fitColumns(int) override { return false; }
  bool end() override { return false; }
  ExportFailure failure() const override {
    return {QString::fromLatin1(kNoExcel), QString::fromLatin1(kErrorTitle)};
  }
};

}  // namespace

std::unique_ptr<Exporter> makeExcelExporter() {
  return std::make_unique<NoExcel>();
}

#endif

}  // namespace kovrin
