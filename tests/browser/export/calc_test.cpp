// The Calc export against a real LibreOffice of the test's own, read back
// through UNO.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fstream>

#include "browser/browser.h"
#include "browser/export/export.h"
#include "common/fspath.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"
#include "privateoffice.h"
#include "support/qttest.h"
#include "tablesource.h"

using namespace kovrin;
using test::SheetCell;

namespace {

constexpr float kBold = 150.0f;

const std::vector<dbf::Field> kFields = {
    {"NAME", 'C', 10, 0}, {"CALL", 'C', 8, 0},  {"FREQ", 'N', 10, 2}, {"QSL", 'L', 1, 0},
    {"DAY", 'D', 8, 0},   {"NOTE", 'C', 12, 0}, {"XTRA", 'C', 6, 0},
};
// Records 2 and 4 are marked.
const std::vector<test::Row> kRows = {
    {"MI", "DL1ABC", "14.07", "T", "20240131", "'quoted", "=1+2"},
    {"BRAVO", "F5XYZ", "7.1", "F", "", "plain", "=2*3"},
    {"ALPHA", "G4AAA", "-3.5", "", "19991231", "x", "=4"},
    {"KILO", "W1AW", "0", "T", "20000229", "gone", "=9"},
    {"ZULU", "K1ZZ", "1234567.89", "F", "",
     "\x81"
     "ber",
     "=5"},
};
const std::vector<int> kMarked = {2, 4};

double serial(int y, int m, int d) {
  return double(QDate(1899, 12, 30).daysTo(QDate(y, m, d)));
}

// What row 6 and below must hold for one unmarked record.
struct Expected {
  QString name, call;
  double freq;
  bool qsl;
  double day;  // 0: empty date
  QString note;
  double xtra;
};
const std::map<QString, Expected> kExpected = {
    {"MI", {"MI        ", "DL1ABC  ", 14.07, true, serial(2024, 1, 31), "''quoted     ", 3}},
    {"ALPHA", {"ALPHA     ", "G4AAA   ", -3.5, false, serial(1999, 12, 31), "x           ", 4}},
    // Field bytes are code page 437: 0x81 is "\u00fc".
    {"ZULU",
     {"ZULU      ", "K1ZZ    ", 1234567.89, false, 0,
      QString::fromUtf8("\xc3\xbc"
                        "ber        "),
      5}},
};

class CalcExportTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_office = new test::PrivateOffice;
    if (!s_office->start())
      s_startError = s_office->error();
    else if (const int n = s_office->newDocumentSheets(); n != 3)
      s_startError = QStringLiteral("new documents have %1 sheets, not 3").arg(n);
  }
  static void TearDownTestSuite() {
    delete s_office;
    s_office = nullptr;
  }

  void SetUp() override {
    ASSERT_TRUE(s_startError.isEmpty()) << s_startError.toStdString();
    LANGINIT(LangStart{});
    lang().SetLang("EN");
    ASSERT_TRUE(m_dir.isValid());
    m_file = std::filesystem::path(m_dir.filePath("table.dbf").toStdString());
    ASSERT_TRUE(test::makeTable(m_file, kFields, kRows, kMarked));
    // A field type the table library does not create: written as a formula.
    ASSERT_TRUE(test::patchFieldType(m_file, 7, 'X'));
    ASSERT_TRUE(m_table.open(m_file));
    m_saved = calcSettings();
    setCalcSettings(s_office->settings());
  }
  void TearDown() override {
    setCalcSettings(m_saved);
    m_table.close();
    if (s_office) s_office->closeAll();
  }

  // A browser context over a manager table of n records "R1".."Rn", the
  // given records marked.
  BrowserContext managerTable(int n, const std::vector<int>& marked = {}) {
    BrowserContext ctx;
    ctx.APPDIR = m_dir.path();
    ctx.MGRFILE = m_dir.filePath("mgr.dbf");
    std::vector<test::Row> rows;
    for (int i = 1; i <= n; ++i) rows.push_back({"R" + std::to_string(i), "M"});
    EXPECT_TRUE(test::makeTable(
        fsPath(ctx.MGRFILE), {{"RUFZEICHEN", 'C', 10, 0}, {"MANAGER", 'C', 4, 0}}, rows, marked));
    return ctx;
  }

  // The browser over the manager table of ctx, shown; nullptr when it
  // cannot be opened.
  static QDialog* shownBrowser(const BrowserContext& ctx) {
    QDialog* form = openBrowser(2, ctx);
    if (!form) return nullptr;
    form->show();
    QApplication::processEvents();
    return form;
  }

  static void expectRecord(const test::SheetDoc& doc, int row, const Expected& e) {
    const SheetCell name = doc.cell(0, row);
    EXPECT_EQ(name.type, SheetCell::Type::Text);
    EXPECT_EQ(name.string, e.name);
    EXPECT_EQ(name.font, "Arial");
    EXPECT_EQ(doc.cell(1, row).string, e.call);
    const SheetCell freq = doc.cell(2, row);
    EXPECT_EQ(freq.type, SheetCell::Type::Value);
    EXPECT_DOUBLE_EQ(freq.value, e.freq);
    const SheetCell qsl = doc.cell(3, row);
    EXPECT_EQ(qsl.type, SheetCell::Type::Value);
    EXPECT_EQ(qsl.value, e.qsl ? 1.0 : 0.0);
    EXPECT_EQ(qsl.numberFormat, 99);
    const SheetCell day = doc.cell(4, row);
    EXPECT_EQ(day.type, e.day ? SheetCell::Type::Value : SheetCell::Type::Empty);
    EXPECT_EQ(day.value, e.day);
    EXPECT_EQ(day.numberFormat, 36);
    const SheetCell note = doc.cell(5, row);
    EXPECT_EQ(note.type, SheetCell::Type::Text);
    EXPECT_EQ(note.string, e.note);
    EXPECT_EQ(note.numberFormat, 0);
    const SheetCell xtra = doc.cell(6, row);
    EXPECT_EQ(xtra.type, SheetCell::Type::Formula);
    EXPECT_EQ(xtra.value, e.xtra);
  }

  static void expectFrame(const test::SheetDoc& doc, const QString& title,
                          const QStringList& headers) {
    EXPECT_EQ(doc.sheets, 1);
    const SheetCell a1 = doc.cell(0, 0);
    EXPECT_EQ(a1.string, title);
    EXPECT_EQ(a1.weight, kBold);
    for (const int row : {1, 2, 4}) EXPECT_EQ(doc.cell(0, row).type, SheetCell::Type::Empty);
    for (int c = 0; c < headers.size(); ++c) {
      const SheetCell h = doc.cell(c, 3);
      EXPECT_EQ(h.type, SheetCell::Type::Text);
      EXPECT_EQ(h.string, headers[c]);
      EXPECT_EQ(h.weight, kBold);
      EXPECT_TRUE(doc.optimalWidth(c)) << "column " << c;
    }
    EXPECT_EQ(doc.cell(int(headers.size()), 3).type, SheetCell::Type::Empty);
  }

  static inline test::PrivateOffice* s_office = nullptr;
  static inline QString s_startError;
  QTemporaryDir m_dir;
  std::filesystem::path m_file;
  dbf::Table m_table;
  CalcSettings m_saved;
};

const QStringList kHeaders = {"NAME", "CALL", "FREQ", "QSL", "DAY", "NOTE", "XTRA"};

// Table order and both sort orders; marked records never show, and the
// progress window follows the records.
TEST_F(CalcExportTest, ExportsTheBrowseInItsOrderWithoutMarkedRecords) {
  struct Case {
    const char* name;
    int index;  // 0 table order, 1 ascending, -1 descending
    QStringList order;
  };
  const std::vector<Case> cases = {
      {"table order", 0, {"MI", "ALPHA", "ZULU"}},
      {"ascending", 1, {"ALPHA", "MI", "ZULU"}},
      {"descending", -1, {"ZULU", "MI", "ALPHA"}},
  };
  int open = s_office->spreadsheetCount();
  dbf::Table other;  // on the same file
  ASSERT_TRUE(other.open(m_file, dbf::Share::Shared, "OTHER"));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.index == 0)
      m_table.clearOrder();
    else
      ASSERT_TRUE(m_table.createIndex(m_dir.filePath("sort.idx").toStdString(), "NAME", "NAME",
                                      c.index < 0));
    kit::Scripted k;
    test::TableSource src(m_table);
    std::vector<int> meter;
    std::vector<QString> texts;
    std::vector<bool> hidden;
    std::vector<std::size_t> othersSeen;
    src.onRecord = [&] {
      hidden.push_back(m_table.hideDeleted());
      othersSeen.push_back(other.visibleRecNos().size());
      auto* m = kit::control<kit::ProgressMeter>(kWaitProgWindowName, "pmProc");
      auto* l = kit::control<QLabel>(kWaitProgWindowName, "lblMsg");
      meter.push_back(m ? m->value() : -1);
      texts.push_back(l ? l->text() : QString());
    };
    EXTOOPENOFFICE(src, "/home/op/table.dbf");
    ASSERT_TRUE(k.boxes().empty()) << k.boxes()[0].text.toStdString();

    // The document stays open in the office, which keeps running.
    ASSERT_EQ(s_office->spreadsheetCount(), ++open);
    const test::SheetDoc doc = s_office->newSpreadsheet();
    expectFrame(doc, "Export from: Kovrin - /home/op/table.dbf", kHeaders);
    for (int i = 0; i < c.order.size(); ++i) {
      SCOPED_TRACE(c.order[i].toStdString());
      expectRecord(doc, 5 + i, kExpected.at(c.order[i]));
    }
    EXPECT_EQ(doc.cell(0, 5 + int(c.order.size())).type, SheetCell::Type::Empty);

    // Position row / (RecCount + 6), before each record's cells.
    EXPECT_EQ(meter, (std::vector<int>{54, 63, 72}));
    EXPECT_EQ(texts, std::vector<QString>(3, "Please wait until export to OpenOffice finished..."));
    EXPECT_EQ(kit::window(kWaitProgWindowName), nullptr);
    EXPECT_EQ(hidden, std::vector<bool>(3, true)) << "the browsed table passes over marks";
    EXPECT_EQ(othersSeen, std::vector<std::size_t>(3, kRows.size())) << "another table does not";
    EXPECT_FALSE(m_table.hideDeleted());
    EXPECT_EQ(src.refreshes, 1);
    EXPECT_EQ(src.focuses, 1);
  }
}

// Nothing to export still gives the title, the headers and fitted columns;
// the column arguments pick display positions.
TEST_F(CalcExportTest, EmptyExportsAndColumnRanges) {
  {
    SCOPED_TRACE("all marked");
    for (std::uint32_t r = 1; r <= m_table.recCount(); ++r) {
      m_table.goTo(r);
      m_table.deleteRecord();
    }
    kit::Scripted k;
    test::TableSource src(m_table);
    int records = 0;
    src.onRecord = [&] { ++records; };
    EXTOOPENOFFICE(src, "t.dbf");
    ASSERT_TRUE(k.boxes().empty());
    EXPECT_EQ(records, 0);
    const test::SheetDoc doc = s_office->newSpreadsheet();
    expectFrame(doc, "Export from: Kovrin - t.dbf", kHeaders);
    EXPECT_EQ(doc.cell(0, 5).type, SheetCell::Type::Empty);
    s_office->closeAll();
    for (std::uint32_t r = 1; r <= m_table.recCount(); ++r) {
      m_table.goTo(r);
      m_table.recall();
    }
  }
  struct Case {
    const char* name;
    QVariant from, to, title;
    QStringList headers;
  };
  // Display positions show the columns in reverse.
  const QStringList reversed = {"XTRA", "NOTE", "DAY", "QSL", "FREQ", "CALL", "NAME"};
  const std::vector<Case> cases = {
      {"two positions", 2, 3, "T", {"NOTE", "DAY"}},
      {"one position", 7, 7, "T", {"NAME"}},
      {"bad bounds give all", 0, 99, "T", reversed},
      {"to before from gives the rest", 6, 2, "T", {"CALL", "NAME"}},
      {"missing bounds, title no text", {}, {}, 12, reversed},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    kit::Scripted k;
    test::TableSource src(m_table);
    src.setColumnOrder({7, 6, 5, 4, 3, 2, 1});
    Exp2OpenOffice(src, c.title, c.from, c.to, 3, "msg");
    ASSERT_TRUE(k.boxes().empty()) << k.boxes()[0].text.toStdString();
    const test::SheetDoc doc = s_office->newSpreadsheet();
    expectFrame(doc, c.title.metaType().id() == QMetaType::QString ? c.title.toString() : "",
                c.headers);
    // Without the command the method itself exports every record.
    EXPECT_NE(doc.cell(0, 9).type, SheetCell::Type::Empty);
    EXPECT_EQ(doc.cell(0, 10).type, SheetCell::Type::Empty);
    if (c.headers.first() == "NAME") {
      EXPECT_EQ(doc.cell(0, 6).string, "BRAVO     ");
    }
    if (c.headers.first() == "NOTE") {
      EXPECT_EQ(doc.cell(1, 6).value, 0.0);
    }
    s_office->closeAll();
  }
}

// A call the office refuses half way stops the export with its box; the
// rows written before it carry their number formats already.
TEST_F(CalcExportTest, RowsWrittenBeforeARefusalAreWhole) {
  kit::Scripted k;
  test::TableSource src(m_table);
  test::SheetDoc doc;
  int records = 0;
  src.onRecord = [&] {
    if (++records == 2) {
      doc = s_office->newSpreadsheet();
      doc.protect();
    }
  };
  EXTOOPENOFFICE(src, "t.dbf");
  ASSERT_EQ(k.boxes().size(), 1u);
  EXPECT_TRUE(k.boxes()[0].text.startsWith("Error: the export to OpenOffice Calc stopped.\r\n"))
      << k.boxes()[0].text.toStdString();
  EXPECT_EQ(records, 2);
  ASSERT_EQ(doc.sheets, 1);
  for (const auto& [row, name] : {std::pair{5, "MI"}, std::pair{6, "ALPHA"}}) {
    SCOPED_TRACE(name);
    expectRecord(doc, row, kExpected.at(name));
  }
  EXPECT_EQ(doc.cell(0, 7).type, SheetCell::Type::Empty) << "ZULU was refused";
  EXPECT_EQ(kit::window(kWaitProgWindowName), nullptr);
  EXPECT_FALSE(m_table.hideDeleted());
}

// The browser's own export: Escape and a close event leave the progress
// window up for the whole export, and a key or click sent to the browser
// meanwhile goes nowhere, so the sheet holds every row once, in order.
// Afterwards the table's current record is the highlighted row again.
TEST_F(CalcExportTest, TheBrowserTakesNoInputDuringItsExport) {
  constexpr int kRecords = 40;
  const BrowserContext ctx = managerTable(kRecords);
  ASSERT_FALSE(HasFailure());
  kit::Scripted k;
  QDialog* form = shownBrowser(ctx);
  ASSERT_NE(form, nullptr);
  TMyBrowse* b = currentBrowse();
  b->setCurrentIndex(b->browseModel()->index(4, 0));
  ASSERT_EQ(b->workArea().recNo(), 5u);

  bool poked = false;
  bool heldEscape = false, heldClose = false;
  QTimer poke;
  QObject::connect(&poke, &QTimer::timeout, [&] {
    QWidget* w = kit::window(kWaitProgWindowName);
    auto* m = kit::control<kit::ProgressMeter>(kWaitProgWindowName, "pmProc");
    if (poked || !w || !m || m->value() < 30) return;
    poked = true;
    QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
    QApplication::processEvents();
    heldEscape = w->isVisible();
    w->windowHandle()->close();
    QApplication::processEvents();
    heldClose = w->isVisible();
    for (const int key : {int(Qt::Key_Space), int(Qt::Key_Delete), int(Qt::Key_Down)})
      QTest::keyClick(form->windowHandle(), Qt::Key(key));
    const QRect cell = b->visualRect(b->browseModel()->index(2, 0));
    QTest::mouseClick(form->windowHandle(), Qt::LeftButton, {},
                      b->viewport()->mapTo(form, cell.center()));
  });
  poke.start(0);
  QTest::keyClick(form->windowHandle(), Qt::Key_F5);
  poke.stop();
  EXPECT_TRUE(poked);
  EXPECT_TRUE(heldEscape);
  EXPECT_TRUE(heldClose);
  EXPECT_TRUE(k.boxes().empty()) << k.boxes()[0].text.toStdString();
  EXPECT_EQ(kit::window(kWaitProgWindowName), nullptr);

  const test::SheetDoc doc = s_office->newSpreadsheet();
  ASSERT_EQ(doc.sheets, 1);
  QStringList sheet;
  for (int r = 5; doc.cell(0, r).type != SheetCell::Type::Empty; ++r)
    sheet << doc.cell(0, r).string.trimmed();
  QStringList all;
  for (int i = 1; i <= kRecords; ++i) all << QStringLiteral("R%1").arg(i);
  EXPECT_EQ(sheet, all);

  // The grid shows the first exported row highlighted, and that record is
  // the one the record actions work on.
  dbf::Table& t = b->workArea();
  EXPECT_EQ(b->currentIndex().row(), 0);
  EXPECT_EQ(t.recNo(), 1u);
  QTest::keyClick(form->windowHandle(), Qt::Key_Insert);
  QApplication::processEvents();
  EXPECT_EQ(t.recCount(), std::uint32_t(kRecords + 1));
  t.goTo(1);
  EXPECT_EQ(t.fieldGet(1), std::string(10, ' ')) << "the blank record went before R1";
  t.goTo(2);
  EXPECT_EQ(t.fieldGet(1), "R1        ");
  for (std::uint32_t r = 1; r <= t.recCount(); ++r) {
    t.goTo(r);
    EXPECT_FALSE(t.deleted()) << r;
  }
  closeBrowser();
}

// Marked records before the first exported one: afterwards the grid's
// page begins with that record, highlighted, and the marked ones lie above.
TEST_F(CalcExportTest, AfterTheExportThePageBeginsWithTheFirstExportedRecord) {
  constexpr int kRecords = 100;
  const BrowserContext ctx = managerTable(kRecords, {1, 2, 3});
  ASSERT_FALSE(HasFailure());
  kit::Scripted k;
  QDialog* form = shownBrowser(ctx);
  ASSERT_NE(form, nullptr);
  TMyBrowse* b = currentBrowse();
  ASSERT_LT(b->rowAt(b->viewport()->height() - 1), kRecords - 1) << "the page is not the table";
  QTest::keyClick(form->windowHandle(), Qt::Key_F5);
  QApplication::processEvents();
  EXPECT_TRUE(k.boxes().empty()) << k.boxes()[0].text.toStdString();
  EXPECT_EQ(b->currentIndex().row(), 3);
  EXPECT_EQ(b->workArea().recNo(), 4u);
  EXPECT_EQ(b->rowAt(0), 3) << "the page's first row";
  EXPECT_EQ(b->browseModel()->index(2, 0).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 125, 125));
  EXPECT_TRUE(b->hasFocus());
  closeBrowser();
}

// A dBase III table with a memo field, a date-and-time field (as FoxPro
// stores it) and a field whose name holds a byte above 0x7F: the memo's
// texts (not its block numbers) reach the cells through setFormula, the
// date and time as a text through setString, and the column of that field
// is filled.
TEST_F(CalcExportTest, MemoTextsDateTimesAndFieldNamesBeyondAsciiExport) {
  const std::filesystem::path file = m_dir.filePath("memo.dbf").toStdString();
  ASSERT_TRUE(test::makeTable(
      file, {{"NAME", 'C', 6, 0}, {"NOTE", 'C', 10, 0}, {"KURZ", 'C', 4, 0}, {"WHEN", 'C', 8, 0}},
      {{"A", "", "a1"}, {"B", "", "b2"}, {"C", "", "c3"}}));
  ASSERT_TRUE(test::patchFieldType(file, 2, 'M'));
  ASSERT_TRUE(test::patchFieldType(file, 4, 'T'));
  {
    // dBase III with memo, and the name "K\x9aRZ" (KÜRZ in code page 437).
    std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
    f.put(char(0x83));
    f.seekp(32 * 3 + 1);
    f.put(char(0x9A));
    std::ofstream dbt(m_dir.filePath("memo.dbt").toStdString(), std::ios::binary);
    std::string head(512, '\0');
    head[0] = 1;
    dbt.write(head.data(), std::streamsize(head.size()));
  }
  auto le = [](std::uint32_t v) {
    std::string b;
    for (int i = 0; i < 4; ++i) b += char((v >> (8 * i)) & 0xFF);
    return b;
  };
  const std::string when =
      le(std::uint32_t(QDate(2024, 5, 10).toJulianDay())) + le((13 * 3600 + 45 * 60 + 30) * 1000);
  dbf::Table t;
  ASSERT_TRUE(t.open(file, dbf::Share::Exclusive)) << t.error();
  const char* memos[] = {"first memo", "=2*3", ""};
  const std::string whens[] = {when, std::string(8, ' '), std::string(8, '\0')};
  for (std::uint32_t r = 1; r <= 3; ++r) {
    t.goTo(r);
    ASSERT_TRUE(t.putMemo(2, memos[r - 1])) << t.error();
    ASSERT_TRUE(t.fieldPutRaw(4, whens[r - 1]));
  }
  ASSERT_TRUE(t.flush());
  kit::Scripted k;
  test::TableSource src(t);
  EXTOOPENOFFICE(src, "memo.dbf");
  ASSERT_TRUE(k.boxes().empty()) << k.boxes()[0].text.toStdString();
  const test::SheetDoc doc = s_office->newSpreadsheet();
  expectFrame(doc, "Export from: Kovrin - memo.dbf",
              {"NAME", "NOTE", QString::fromUtf8("KÜRZ"), "WHEN"});
  EXPECT_EQ(doc.cell(1, 5).type, SheetCell::Type::Text);
  EXPECT_EQ(doc.cell(1, 5).string, "first memo");
  EXPECT_EQ(doc.cell(1, 6).type, SheetCell::Type::Formula);
  EXPECT_EQ(doc.cell(1, 6).value, 6.0);
  EXPECT_EQ(doc.cell(1, 7).type, SheetCell::Type::Empty);
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(doc.cell(2, 5 + r).type, SheetCell::Type::Text) << r;
    EXPECT_EQ(doc.cell(2, 5 + r).string, QStringList({"a1  ", "b2  ", "c3  "})[r]);
  }
  EXPECT_EQ(doc.cell(3, 5).type, SheetCell::Type::Text);
  EXPECT_EQ(doc.cell(3, 5).string, "05/10/2024 13:45:30");
  EXPECT_EQ(doc.cell(3, 6).type, SheetCell::Type::Empty) << "blanks are no date and time";
  EXPECT_EQ(doc.cell(3, 7).type, SheetCell::Type::Empty);
}

// An office that goes away during the export: the export stops at the
// failing call with a box, and the browse gets its state back.
TEST(CalcExportGone, OfficeGoneDuringTheExportStopsWithABox) {
  LANGINIT(LangStart{});
  QTemporaryDir dir;
  const std::filesystem::path file = dir.filePath("t.dbf").toStdString();
  ASSERT_TRUE(test::makeTable(file, {{"CALL", 'C', 8, 0}}, {{"A"}, {"B"}, {"C"}, {"D"}}));
  dbf::Table table;
  ASSERT_TRUE(table.open(file));
  test::PrivateOffice office;
  ASSERT_TRUE(office.start()) << office.error().toStdString();
  const CalcSettings saved = calcSettings();
  setCalcSettings(office.settings());

  kit::Scripted k;
  test::TableSource src(table);
  int records = 0;
  src.onRecord = [&] {
    if (++records == 1) office.kill();
  };
  EXTOOPENOFFICE(src, "t.dbf");
  setCalcSettings(saved);
  ASSERT_EQ(k.boxes().size(), 1u);
  EXPECT_EQ(k.boxes()[0].title, "Error");
  EXPECT_EQ(k.boxes()[0].icon, kit::Icon::Stop);
  EXPECT_TRUE(k.boxes()[0].text.startsWith("Error: the export to OpenOffice Calc stopped.\r\n"))
      << k.boxes()[0].text.toStdString();
  EXPECT_EQ(records, 1);
  EXPECT_EQ(kit::window(kWaitProgWindowName), nullptr);
  EXPECT_FALSE(table.hideDeleted());
  EXPECT_EQ(src.refreshes, 1);
  EXPECT_EQ(src.focuses, 1);
}

}  // namespace
