// Calc on Windows: the office's COM bridge, the same calls as the UNO
// plugin makes elsewhere.

#include "browser/export/export.h"

#ifdef Q_OS_WIN

#include <ActiveQt/QAxObject>

namespace kovrin {

namespace {

// Number-format keys that format() writes into the NumberFormat property: 99 for logical cells and
// 36 for date cells.
constexpr int kLogicalFormat = 99;
constexpr int kDateFormat = 36;

// Reaches Calc through the office's service manager as a COM control, creates the desktop from it
// and loads a new spreadsheet through it. Every call after start() works on m_sheet, so start()
// must have succeeded first. Each call ends in ok(), which turns the first COM exception caught by
// watch() into the failure box.
class CalcComExporter : public Exporter {
 public:
  ~CalcComExporter() override {
    // Releasing leaves Calc open with the new document.
    delete m_prop;
    delete m_desktop;
    delete m_smgr;
  }

  bool start() override {
    m_smgr = new QAxObject;
    // A control that cannot be created means no office can be reached. Only this failure carries
    // kNoOffice with the error title; the desktop and Calc failures below leave the title empty.
    if (!m_smgr->setControl(QStringLiteral("com.sun.star.ServiceManager"))) {
      m_failure = {QString::fromLatin1(kNoOffice), QString::fromLatin1(kErrorTitle)};
      return false;
    }
    watch(m_smgr);
    m_desktop = m_smgr->querySubObject("createInstance(QString)",
                                       QStringLiteral("com.sun.star.frame.Desktop"));
    if (!m_desktop) {
      m_failure = {QString::fromLatin1(kNoDesktop), QString()};
      return false;
    }
    watch(m_desktop);
    // The load call takes its options as a list of PropertyValue structs, which the bridge builds
    // by type name. The one option here sets Hidden to false, so the new document opens in view.
    m_prop = m_smgr->querySubObject("Bridge_GetStruct(QString)",
                                    QStringLiteral("com.sun.star.beans.PropertyValue"));
    if (!m_prop) return later();
    m_prop->setProperty("Name", QStringLiteral("Hidden"));
    m_prop->setProperty("Value", false);
    m_doc =
        m_desktop->querySubObject("loadComponentFromURL(QString,QString,int,QVariantList)",
                                  QStringLiteral("private:factory/scalc"), QStringLiteral("_blank"),
                                  0, QVariantList{m_prop->asVariant()});
    if (!m_doc) {
      m_failure = {QString::fromLatin1(kNoCalc), QString()};
      return false;
    }
    watch(m_doc);
    QAxObject* sheets = m_doc->querySubObject("Sheets");
    if (!sheets) return later();
    // Removes sheets from the highest index down until one is left. With 3 sheets it removes index
    // 2, then index 1, and index 0 becomes m_sheet. Counting down keeps index n - 1 valid after
    // each removal.
    for (int n = sheets->dynamicCall("getCount()").toInt(); n > 1; --n) {
      QAxObject* last = sheets->querySubObject("getByIndex(int)", n - 1);
      if (!last) return later();
      sheets->dynamicCall("removeByName(QString)", last->property("Name"));
    }
    m_sheet = sheets->querySubObject("getByIndex(int)", 0);
    if (!m_sheet) return later();
    QAxObject* controller = m_doc->querySubObject("getCurrentController()");
    if (!controller) return later();
    // Making the sheet active and visible, and then showing the frame's container window, brings
    // the document before the user. A missing frame or window is passed over without failing.
    controller->dynamicCall("setActiveSheet(QVariant)", m_sheet->asVariant());
    m_sheet->setProperty("IsVisible", true);
    if (QAxObject* frame = controller->querySubObject("getFrame()"))
      if (QAxObject* window = frame->querySubObject("getContainerWindow()"))
        window->dynamicCall("setVisible(bool)", true);
    // Setting the font on the whole sheet gives every cell Arial 10 before any value is written.
    m_sheet->setProperty("CharFontName", QStringLiteral("Arial"));
    m_sheet->setProperty("CharHeight", 10);
    return ok();
  }

  bool writeBold(int row, const QStringList& texts) override {
    for (int k = 0; k < texts.size(); ++k) {
      // Exporter rows count from 1, but getCellByPosition counts both rows and columns from 0. For
      // header row 4 and text k = 2, the call is (2, 3), which is cell C4.
      QAxObject* cell = cellAt(k, row - 1);
      if (!cell) return later();
      cell->dynamicCall("setString(QString)", texts[k]);
      cell->dynamicCall("setPropertyValue(QString,QVariant)", QStringLiteral("CharWeight"), 150);
    }
    return ok();
  }

  bool writeRow(int row, const std::vector<Cell>& cells) override {
    for (size_t k = 0; k < cells.size(); ++k) {
      const Cell& c = cells[k];
      // A None cell is skipped, so its cell keeps what the new sheet held.
      if (c.kind == Cell::Kind::None) continue;
      QAxObject* cell = cellAt(int(k), row - 1);
      if (!cell) return later();
      switch (c.kind) {
        case Cell::Kind::Text:
          // A text that already begins with an apostrophe gets one more in front, so "'A" is
          // written as "''A". Any other text goes in unchanged.
          cell->dynamicCall("setString(QString)", c.text.startsWith(QLatin1Char('\''))
                                                      ? QStringLiteral("'") + c.text
                                                      : c.text);
          break;
        case Cell::Kind::Number:
          cell->dynamicCall("setValue(double)", c.number);
          break;
        case Cell::Kind::Logical:
          cell->dynamicCall("setValue(double)", c.logical ? 1.0 : 0.0);
          format(cell, kLogicalFormat);
          break;
        case Cell::Kind::Date:
          // The date becomes a day count from 30 Dec 1899, so 1 Jan 1900 gives 2. An empty date
          // writes no value, but its cell still gets the date format.
          if (!c.date.isNull())
            cell->dynamicCall("setValue(double)", double(QDate(1899, 12, 30).daysTo(c.date)));
          format(cell, kDateFormat);
          break;
        case Cell::Kind::DateTime:
          cell->dynamicCall("setString(QString)", c.text);
          break;
        case Cell::Kind::Formula:
          cell->dynamicCall("setFormula(QString)", c.text);
          break;
        case Cell::Kind::None:
          break;
      }
    }
    return ok();
  }

  bool fitColumns(int columns) override {
    // Marks the first `columns` columns, indices 0 to columns - 1, for optimal width, so Calc fits
    // each one to its contents.
    QAxObject* cols = m_sheet->querySubObject("getColumns()");
    if (!cols) return later();
    for (int c = 0; c < columns; ++c) {
      QAxObject* col = cols->querySubObject("getByIndex(int)", c);
      if (!col) return later();
      col->setProperty("OptimalWidth", true);
    }
    return ok();
  }

  bool end() override { return ok(); }
  ExportFailure failure() const override { return m_failure; }

 private:
  QAxObject* cellAt(int col, int row) {
    return m_sheet->querySubObject("getCellByPosition(int,int)", col, row);
  }
  static void format(QAxObject* cell, int f) {
    cell->dynamicCall("setPropertyValue(QString,QVariant)", QStringLiteral("NumberFormat"), f);
  }
  void watch(QAxObject* o) {
    QObject::connect(o, &QAxObject::exception,
                     [this](int, const QString& source, const QString& desc, const QString&) {
                       // Only the first exception is kept. Later ones, often caused by the first,
                       // do not overwrite its source and description.
                       if (m_error.isEmpty()) m_error = source + QStringLiteral(": ") + desc;
                     });
  }
  // later() always returns false. So ok() is true only while no exception has been recorded, and
  // otherwise it also builds the failure box from the recorded text.
  bool ok() { return m_error.isEmpty() || later(); }
  bool later() {
    m_failure = {QStringLiteral("Error: the export to OpenOffice Calc stopped.\r\n") + m_error,
                 QString::fromLatin1(kErrorTitle)};
    return false;
  }

  QAxObject* m_smgr = nullptr;
  QAxObject* m_desktop = nullptr;
  QAxObject* m_prop = nullptr;
  QAxObject* m_doc = nullptr;  // children of the desktop
  QAxObject* m_sheet = nullptr;
  QString m_error;
  ExportFailure m_failure;
};

}  // namespace

// On Windows the Calc export uses this COM backend directly instead of the plugin loaded at run
// time.
std::unique_ptr<Exporter> makeCalcExporter() {
  return std::make_unique<CalcComExporter>();
}

}  // namespace kovrin

#endif
