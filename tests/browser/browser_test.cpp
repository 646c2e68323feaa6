#include "browser/browser.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>
#include <functional>
#include <memory>
#include <set>

#ifndef _WIN32
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/qttest.h"
#include "support/testutil.h"

// Readable texts in failure messages.

namespace kovrin {
namespace {

// One record as it stands in the file on disk: deletion flag and the
// fields' bytes, read straight from the bytes (no lock is asked for).
struct FileRecord {
  bool flagged = false;
  std::vector<std::string> fields;
};

std::vector<FileRecord> readTableFile(const QString& path, std::vector<int> widths) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return {};
  const QByteArray b = f.readAll();
  auto le = [&](int at, int n) {
    std::uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = (v << 8) | std::uint8_t(b[at + i]);
    return v;
  };
  const std::uint32_t count = le(4, 4), header = le(8, 2), recLen = le(10, 2);
  std::vector<FileRecord> out;
  for (std::uint32_t r = 0; r < count; ++r) {
    const int at = int(header + r * recLen);
    FileRecord rec;
    rec.flagged = b[at] == '*';
    int off = at + 1;
    for (int w : widths) {
      rec.fields.emplace_back(b.constData() + off, std::size_t(w));
      off += w;
    }
    out.push_back(std::move(rec));
  }
  return out;
}

std::string rtrim(std::string s) {
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

// Runs act on the record-edit form once it takes the keyboard as a user's
// first key finds it: up, the active window, one of its fields focused (it
// is modal, so the test goes on from inside its loop). Until then the focus
// is still the grid's. Gives up, closing a form that never got there, after
// a wait that only a hang outlasts.
void whenForm(std::function<void(QDialog*)> act) {
  auto* timer = new QTimer;
  auto deadline = std::make_shared<QDeadlineTimer>(60000);
  QObject::connect(timer, &QTimer::timeout, [timer, deadline, act] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    const bool up = w && w->objectName() == "bEditRec";
    const QWidget* fw = QApplication::focusWidget();
    if (up && QApplication::activeWindow() == w && fw && fw->window() == w) {
      timer->stop();
      timer->deleteLater();
      act(w);
    } else if (deadline->hasExpired()) {
      timer->stop();
      timer->deleteLater();
      ADD_FAILURE() << (up ? "the record-edit form never took the keyboard"
                           : "no record-edit form came up");
      if (up) w->reject();
    }
  });
  timer->start(10);
}

#ifndef _WIN32
// Runs a python3-dbf script on a file; what it prints.
std::string python(const QString& dir, const std::string& script, const QString& file) {
  const QString path = QDir(dir).filePath("script.py");
  QFile f(path);
  if (!f.open(QIODevice::WriteOnly)) return "cannot write the script";
  f.write(script.data(), qint64(script.size()));
  f.close();
  const std::string cmd =
      "/usr/bin/python3 '" + path.toStdString() + "' '" + file.toStdString() + "' 2>&1";
  FILE* pipe = popen(cmd.c_str(), "r");
  if (!pipe) return "cannot run python";
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, pipe)) out += buf;
  pclose(pipe);
  return out;
}

const char* const kMakeMemoTable =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1], 'NAME C(10); NUM N(8,2); DAT D; FLAG L; NOTE M; CNT N(5,0)', "
    "dbf_type='db3', codepage='cp437')\n"
    "t.open(dbf.READ_WRITE)\n"
    "t.append(('ALPHA', 1.5, dbf.Date(2024, 1, 2), True, 'first memo', 3))\n"
    "t.append(('BRAVO', -2.25, None, False, 'M\\u00fcller\\r\\nline two', 4))\n"
    "t.append(('CHARLIE', 0, None, None, '', 5))\n"
    "t.close()\n"
    "print('made')\n";
const char* const kReadMemoTable =
    "import dbf, sys\n"
    "t = dbf.Table(sys.argv[1]); t.open()\n"
    "for r in t:\n"
    "    print(r.name.rstrip(), repr(r.note), r.num, r.cnt)\n"
    "t.close()\n";
#endif

class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    static bool texts = false;
    if (!texts) {
      LANGINIT(LangStart{});
      texts = true;
    }
    lang().SetLangById(1);
    setDateFormat(DateFormat::MDY);
    ASSERT_TRUE(m_dir.isValid());
    m_ctx.APPDIR = m_dir.path();
    m_ctx.MGRFILE = m_dir.filePath("mgr.dbf");
    m_ctx.DBFOFILE = m_dir.filePath("out.dbf");
    m_ctx.SQLFILE = m_dir.filePath("logbook.SQLite");
    m_ctx.sort = &m_sort;
  }
  void TearDown() override {
    closeBrowser();
    dbf::closeAll();
    dbf::select(1);
    lang().SetLangById(1);
    setDateFormat(DateFormat::MDY);
  }

  // A manager table: RUFZEICHEN "C<n>", MANAGER "M<n>", flags at the given numbers.
  void makeManager(int records, const std::set<int>& flagged = {}) {
    std::string err;
    ASSERT_TRUE(dbf::create(fsPath(m_ctx.MGRFILE),
                            {{"RUFZEICHEN", 'C', 15, 0}, {"MANAGER", 'C', 15, 0}}, &err))
        << err;
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive));
    for (int i = 1; i <= records; ++i) {
      ASSERT_TRUE(t.append());
      t.fieldPut(1, "C" + std::to_string(i));
      t.fieldPut(2, "M" + std::to_string(i));
      if (flagged.count(i)) t.deleteRecord();
    }
    ASSERT_TRUE(t.close());
  }

  // An output-like table with every field type.
  void makeOutput() {
    std::string err;
    ASSERT_TRUE(dbf::create(fsPath(m_ctx.DBFOFILE),
                            {{"CALL", 'C', 10, 0},
                             {"POWER", 'N', 6, 2},
                             {"BAND", 'C', 5, 0},
                             {"MODE", 'C', 5, 0},
                             {"QSODATE", 'D', 8, 0},
                             {"CONFIRMED", 'L', 1, 0},
                             {"RST", 'N', 3, 0}},
                            &err))
        << err;
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.DBFOFILE), dbf::Share::Exclusive));
    const char* calls[] = {"DL1ABC", "G4XYZ", "K1\x84\x94"};  // K1äö in code page 437
    for (int i = 0; i < 3; ++i) {
      ASSERT_TRUE(t.append());
      t.fieldPut(1, calls[i]);
      t.putNumber(2, 100.5 * (i + 1));
      t.fieldPut(3, "20M");
      t.fieldPut(4, "CW");
      t.putDate(5, dbf::Date{2024, 5, 10 + i});
      t.putLogical(6, i == 1);
    }
    t.goTo(2);
    t.deleteRecord();
    ASSERT_TRUE(t.close());
  }

  QDialog* open(int which) {
    QDialog* f = openBrowser(which, m_ctx);
    if (f) {
      f->show();
      QApplication::processEvents();
    }
    return f;
  }
  TMyBrowse* browse() { return currentBrowse(); }
  QString counter() {
    auto* l = kit::control<QLabel>("bForm", "counter");
    return l ? l->text() : QString();
  }
  QAction* action(const char* name) {
    return kit::object<QAction>("bForm", QString::fromLatin1(name));
  }
  void key(int k, Qt::KeyboardModifiers m = Qt::NoModifier) {
    QTest::keyClick(browse(), Qt::Key(k), m);
    QApplication::processEvents();
  }
  std::vector<FileRecord> managerFile() { return readTableFile(m_ctx.MGRFILE, {15, 15}); }
  // The RUFZEICHEN of every record in the file, "*" before a flagged one.
  std::vector<std::string> managerCalls() {
    std::vector<std::string> out;
    for (const FileRecord& r : managerFile())
      out.push_back((r.flagged ? "*" : "") + rtrim(r.fields[0]));
    return out;
  }
  std::vector<std::uint32_t> cargo() {
    return std::vector<std::uint32_t>(browse()->aCargo().begin(), browse()->aCargo().end());
  }
  void selectRecord(std::uint32_t rec) {
    const int row = browse()->browseModel()->rowOf(rec);
    ASSERT_GE(row, 0);
    browse()->setCurrentIndex(browse()->browseModel()->index(row, 0));
    QApplication::processEvents();
    ASSERT_EQ(browse()->workArea().recNo(), rec);
  }
  // Every action of the window that writes into the table; the cell edit
  // types text into the cell at row, col.
  struct WriteAct {
    const char* what;
    std::function<void()> act;
  };
  std::vector<WriteAct> writeActs(int row, int col, const QString& text) {
    return {
        {"mark", [this] { key(Qt::Key_Space); }},
        {"insert", [this] { key(Qt::Key_Insert); }},
        {"delete",
         [this] {
           m_kit.answerYes();
           key(Qt::Key_Delete);
         }},
        {"delete marked",
         [this] {
           m_kit.answerYes();
           action("cdbrmdel")->trigger();
         }},
        {"cell", [this, row, col, text] { editCell(row, col, text); }},
        {"record form",
         [this] {
           whenForm([](QDialog* w) {
             w->findChild<QLineEdit*>("MANAGER")->setText("NEW");
             w->accept();
           });
           key(Qt::Key_Return);
         }},
        {"append",
         [this] {
           whenForm([](QDialog* w) {
             w->findChild<QLineEdit*>("RUFZEICHEN")->setText("D1NEW");
             w->accept();
           });
           key(Qt::Key_A, Qt::AltModifier);
         }},
    };
  }
  // A double click opens the cell's editor; the given text replaces its
  // own (none: nothing typed), and Enter finishes the edit.
  void editCell(int row, int col, const QString& typed = QString()) {
    const QRect cell = browse()->visualRect(browse()->browseModel()->index(row, col));
    QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
    auto* ed = browse()->findChild<QLineEdit*>("cellEditor");
    ASSERT_NE(ed, nullptr);
    if (!typed.isNull()) {
      ed->selectAll();
      ed->insert(typed);  // as typed; QTest types ASCII only
    }
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
  }
  QStringList shownColumn(int col) {
    QStringList out;
    BrowseModel* m = browse()->browseModel();
    for (int r = 0; r < m->rowCount(); ++r) out << m->index(r, col).data().toString();
    return out;
  }

  QTemporaryDir m_dir;
  BrowseSort m_sort;
  BrowserContext m_ctx;
  kit::Scripted m_kit;
};

// ---------------------------------------------------------------- opening

TEST_F(BrowserTest, OpensEitherTableWithItsColumnsColoursAndCounter) {
  makeManager(4);
  makeOutput();
  struct Case {
    int which;
    QStringList headers;
    QString firstRow;  // the shown texts of row 1, joined by |
    std::vector<bool> right;
    bool rmdelEnabled;
    std::vector<bool> redRows;
  };
  const Case cases[] = {
      {2, {"RUFZEICHEN", "MANAGER"}, "C1|M1", {false, false}, false, {false, false, false, false}},
      {3,
       {"CALL", "POWER", "BAND", "MODE", "QSODATE", "CONFIRMED", "RST"},
       "DL1ABC|100.50|20M|CW|05/10/2024|.F.|",
       {false, true, false, false, false, false, true},
       true,
       {false, true, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.which);
    QDialog* f = open(c.which);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->objectName(), "bForm");
    EXPECT_EQ(f->windowTitle(), "Kovrin - " + (c.which == 2 ? m_ctx.MGRFILE : m_ctx.DBFOFILE));
    EXPECT_TRUE(f->isModal());
    TMyBrowse* b = browse();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->objectName(), "brdbedit");
    EXPECT_EQ(b->headers(), c.headers);
    EXPECT_EQ(b->fields(), c.headers);
    BrowseModel* m = b->browseModel();
    QStringList first;
    for (int col = 0; col < m->columnCount(); ++col) {
      const QModelIndex i = m->index(0, col);
      first << i.data().toString();
      const auto align = Qt::Alignment(i.data(Qt::TextAlignmentRole).toInt());
      EXPECT_EQ(bool(align & Qt::AlignRight), c.right[std::size_t(col)]) << col;
      EXPECT_EQ(i.data(Qt::ForegroundRole).value<QColor>(),
                c.right[std::size_t(col)] ? QColor(0, 0, 255) : QColor(0, 0, 0));
      EXPECT_EQ(m_sort.AHICON[col], col == 0 ? "SORT_AZ" : "HEAD_BL");
    }
    EXPECT_EQ(first.join('|'), c.firstRow);
    for (std::size_t r = 0; r < c.redRows.size(); ++r)
      EXPECT_EQ(m->index(int(r), 0).data(Qt::BackgroundRole).value<QColor>(),
                c.redRows[r] ? QColor(255, 125, 125) : QColor(220, 220, 220))
          << "row " << r;
    EXPECT_EQ(action("cdbrmdel")->isEnabled(), c.rmdelEnabled);
    EXPECT_EQ(b->currentIndex().row(), 0);
    EXPECT_EQ(b->workArea().recNo(), 1u);
    EXPECT_EQ(counter(), QString("  Record:     1 / %1").arg(c.redRows.size(), 5));
    EXPECT_EQ(b->columnOrder(),
              (c.which == 2 ? QList<int>{1, 2} : QList<int>{1, 2, 3, 4, 5, 6, 7}));
    // The size handler keeps the grid 35 narrower and 80 lower than the window.
    for (QSize s : {QSize(820, 540), QSize(1200, 700), QSize(500, 300)}) {
      f->resize(s);
      QApplication::processEvents();
      EXPECT_EQ(b->geometry(), QRect(10, 10, s.width() - 35, s.height() - 80));
    }
    auto* bar = kit::control<QStatusBar>("bForm", "StatusBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().bottom(), f->height() - 1);
    closeBrowser();
  }
  // The umlauts of code page 437 show as such.
  open(3);
  EXPECT_EQ(browse()->browseModel()->index(2, 0).data().toString(), QString::fromUtf8("K1äö"));
}

TEST_F(BrowserTest, ATableThatCannotBeOpenedGivesAnErrorBoxAndNoWindow) {
  makeManager(2);
  QFile::copy(m_ctx.MGRFILE, m_dir.filePath("held.dbf"));
  QFile junk(m_dir.filePath("junk.dbf"));
  ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
  junk.write(QByteArray(300, 'x'));
  junk.close();
  dbf::Table holder;
  ASSERT_TRUE(holder.open(fsPath(m_dir.filePath("held.dbf")), dbf::Share::Exclusive, "HOLD"));

  for (const QString& name : {QString("missing.dbf"), QString("held.dbf"), QString("junk.dbf")}) {
    SCOPED_TRACE(name.toStdString());
    m_ctx.MGRFILE = m_dir.filePath(name);
    const QByteArray before = [&] {
      QFile f(m_ctx.MGRFILE);
      return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    QFile idx(tempIndexFile(m_ctx));
    ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
    idx.close();
    m_kit.clear();
    const int area = dbf::selected();
    EXPECT_TRUE(EDITDB(2, m_ctx));  // returns at once: nothing modal was shown
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - Error");
    EXPECT_EQ(m_kit.boxes()[0].icon, kit::Icon::Stop);
    EXPECT_TRUE(m_kit.boxes()[0].text.contains(name)) << m_kit.boxes()[0].text.toStdString();
    EXPECT_EQ(kit::window("bForm"), nullptr);
    EXPECT_EQ(currentBrowse(), nullptr);
    EXPECT_EQ(dbf::byAlias("sdb"), nullptr);
    EXPECT_EQ(dbf::selected(), area);
    EXPECT_FALSE(QFile::exists(tempIndexFile(m_ctx)));
    QFile f(m_ctx.MGRFILE);
    if (f.open(QIODevice::ReadOnly)) {
      EXPECT_EQ(f.readAll(), before);
    }
  }
  EXPECT_TRUE(holder.isOpen());
}

TEST_F(BrowserTest, TheLogbookGoesToItsProgramAndTheWindowClosesByEscape) {
  QFile idx(tempIndexFile(m_ctx));
  ASSERT_TRUE(idx.open(QIODevice::WriteOnly));
  idx.close();
  EXPECT_TRUE(EDITDB(1, m_ctx));
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(m_kit.calls()[0].text, m_ctx.SQLFILE);
  EXPECT_FALSE(QFile::exists(tempIndexFile(m_ctx)));

  // The modal window: sorted once (index file made), then closed by Escape.
  makeManager(3);
  bool sawWindow = false;
  QTimer::singleShot(0, [&] {
    sawWindow = kit::window("bForm") != nullptr;
    COLHCLICK(2);
    EXPECT_TRUE(QFile::exists(tempIndexFile(m_ctx)));
    QTest::keyClick(currentBrowse(), Qt::Key_Escape);
  });
  EXPECT_TRUE(EDITDB(2, m_ctx));
  EXPECT_TRUE(sawWindow);
  EXPECT_EQ(currentBrowse(), nullptr);
  EXPECT_FALSE(QFile::exists(tempIndexFile(m_ctx)));
  dbf::Table t;
  EXPECT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive)) << "the table was let go";
}

// The export hides the marked records of the browsed table only, and only
// while it runs: the grid shows them again afterwards.
TEST_F(BrowserTest, AnExportGivesTheGridItsMarkedRecordsBack) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Excel may be installed on Windows";
#endif
  makeOutput();
  ASSERT_NE(open(3), nullptr);
  key(Qt::Key_F4);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].text, "MS Excel not available.");
  EXPECT_FALSE(browse()->workArea().hideDeleted());
  EXPECT_EQ(browse()->browseModel()->rowCount(), 3);
  EXPECT_EQ(browse()->browseModel()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 125, 125));
}

// ---------------------------------------------------------------- sorting

TEST_F(BrowserTest, HeaderClicksAlternateTheDirectionAndTheImages) {
  std::string err;
  ASSERT_TRUE(dbf::create(fsPath(m_ctx.MGRFILE),
                          {{"RUFZEICHEN", 'C', 10, 0}, {"MANAGER", 'C', 10, 0}, {"NR", 'N', 4, 0}},
                          &err));
  {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive));
    const char* rows[][3] = {{"B", "Y", "2"}, {"C", "X", "10"}, {"A", "Z", "3"}};
    for (auto& r : rows) {
      t.append();
      for (int p = 0; p < 3; ++p) t.fieldPut(p + 1, r[p]);
    }
  }
  ASSERT_NE(open(2), nullptr);
  QHeaderView* h = browse()->horizontalHeader();
  auto click = [&](int col) {
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {},
                      QPoint(h->sectionViewportPosition(col - 1) + 5, h->height() / 2));
    QApplication::processEvents();
  };
  // Whether a sort mark (its blue A) stands at the right end of a header.
  auto markDrawn = [&](int col) {
    const QImage img = h->grab().toImage();
    const int right = h->sectionViewportPosition(col - 1) + h->sectionSize(col - 1);
    for (int x = std::max(0, right - 24); x < right; ++x)
      for (int y = 0; y < img.height(); ++y) {
        const QColor c = img.pixelColor(x, y);
        if (c.blue() > 200 && c.red() < 80 && c.green() < 80) return true;
      }
    return false;
  };
  EXPECT_TRUE(markDrawn(1));
  EXPECT_FALSE(markDrawn(2));
  struct Step {
    int column;
    QStringList images;
    QStringList shown;  // the clicked column top to bottom
  };
  const Step steps[] = {
      {2, {"HEAD_BL", "SORT_AZ", "HEAD_BL"}, {"X", "Y", "Z"}},
      {2, {"HEAD_BL", "SORT_ZA", "HEAD_BL"}, {"Z", "Y", "X"}},
      {1, {"SORT_AZ", "HEAD_BL", "HEAD_BL"}, {"A", "B", "C"}},
      {3, {"HEAD_BL", "HEAD_BL", "SORT_ZA"}, {"10", "3", "2"}},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.column);
    click(s.column);
    EXPECT_EQ(m_sort.AHICON, s.images);
    EXPECT_EQ(browse()->browseModel()->headerImages(), s.images);
    for (int col = 1; col <= 3; ++col)
      EXPECT_EQ(markDrawn(col), s.images[col - 1] != "HEAD_BL") << "column " << col;
    EXPECT_EQ(m_sort.SRTCOL, s.column);
    EXPECT_EQ(shownColumn(s.column - 1), s.shown);
    EXPECT_EQ(browse()->currentIndex().row(), 0);
    EXPECT_EQ(browse()->workArea().recNo(), browse()->browseModel()->recNoAt(0));
    // The counter still shows the record number.
    EXPECT_EQ(counter(),
              QString("  Record: %1 /     3").arg(browse()->browseModel()->recNoAt(0), 5));
    EXPECT_TRUE(QFile::exists(tempIndexFile(m_ctx)));
  }
  // Skipping follows the shown order, as the export walks it.
  browse()->goTop();
  QStringList walked;
  for (; !browse()->eof(); browse()->dbSkip())
    walked << QString::fromStdString(rtrim(browse()->workArea().fieldGet(3))).trimmed();
  EXPECT_EQ(walked, (QStringList{"10", "3", "2"}));
  EXPECT_EQ(browse()->recCount(), 3);
}

// ---------------------------------------------------------------- marks

TEST_F(BrowserTest, SpaceMarksAndUnmarksAndMovesDown) {
  makeManager(3);
  ASSERT_NE(open(2), nullptr);
  EXPECT_FALSE(action("cdbrmdel")->isEnabled());
  key(Qt::Key_Space);
  EXPECT_EQ(managerCalls(), (std::vector<std::string>{"*C1", "C2", "C3"}));
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{1}));
  EXPECT_TRUE(action("cdbrmdel")->isEnabled());
  EXPECT_EQ(browse()->currentIndex().row(), 1);
  EXPECT_EQ(browse()->workArea().recNo(), 2u);
  EXPECT_EQ(counter(), "  Record:     2 /     3");
  EXPECT_EQ(browse()->browseModel()->index(0, 0).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 125, 125));
  key(Qt::Key_Space);
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{1, 2}));
  selectRecord(1);
  key(Qt::Key_Space);  // unmark: out of the list, the gap closed
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(managerCalls(), (std::vector<std::string>{"C1", "*C2", "C3"}));
  selectRecord(2);
  key(Qt::Key_Space);
  EXPECT_TRUE(cargo().empty());
  EXPECT_FALSE(action("cdbrmdel")->isEnabled());

  // On the last row the Down that follows the mark begins an append; Cancel
  // appends nothing.
  selectRecord(3);
  bool formShown = false;
  whenForm([&](QDialog* w) {
    formShown = true;
    w->reject();
  });
  key(Qt::Key_Space);
  QApplication::processEvents();
  EXPECT_TRUE(formShown);
  EXPECT_EQ(managerCalls(), (std::vector<std::string>{"C1", "C2", "*C3"}));
}

// ---------------------------------------------------------------- insert and delete

TEST_F(BrowserTest, InsertKeepsTheMarksOnTheirContents) {
  struct Case {
    const char* what;
    int records;
    std::set<int> marks;
    std::uint32_t at;  // 0: the position after the last record
    bool sortFirst;
    std::vector<std::string> file;
    std::vector<std::uint32_t> cargo;
  };
  const Case cases[] = {
      {"marks 1 and 3, insert at 1", 4, {1, 3}, 1, false, {"", "*C1", "C2", "*C3", "C4"}, {2, 4}},
      {"insert in the middle", 3, {3}, 2, false, {"C1", "", "C2", "*C3"}, {4}},
      {"insert on an empty table", 0, {}, 0, false, {""}, {}},
      {"insert while sorted descending", 3, {1}, 2, true, {"*C1", "", "C2", "C3"}, {1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeManager(c.records, c.marks);
    ASSERT_NE(open(2), nullptr);
    if (c.sortFirst) {
      COLHCLICK(1);
      COLHCLICK(1);
      QApplication::processEvents();
    }
    if (c.at) selectRecord(c.at);
    key(Qt::Key_Insert);
    EXPECT_EQ(managerCalls(), c.file);
    EXPECT_EQ(cargo(), c.cargo);
    const std::uint32_t n = c.at ? c.at : 1;
    EXPECT_EQ(browse()->workArea().recNo(), n);
    EXPECT_EQ(browse()->browseModel()->recNoAt(browse()->currentIndex().row()), n)
        << "the blank record is selected";
    closeBrowser();
  }

  // Blank values by type: empty date, false, 0.
  makeOutput();
  ASSERT_NE(open(3), nullptr);
  selectRecord(1);
  key(Qt::Key_Insert);
  const auto out = readTableFile(m_ctx.DBFOFILE, {10, 6, 5, 5, 8, 1, 3});
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[0].fields,
            (std::vector<std::string>{std::string(10, ' '), std::string(6, ' '), "     ", "     ",
                                      std::string(8, ' '), " ", "   "}));
  EXPECT_EQ(out[1].fields[0], "DL1ABC    ");
  EXPECT_EQ(out[2].flagged, true) << "the mark moved with G4XYZ";
  EXPECT_EQ(rtrim(out[2].fields[0]), "G4XYZ");
  EXPECT_EQ(out[2].fields[4], "20240511");
  dbf::Table& t = browse()->workArea();
  t.goTo(1);
  EXPECT_EQ(std::get<double>(t.value(2)), 0.0);
  EXPECT_TRUE(std::get<dbf::Date>(t.value(5)).empty());
  EXPECT_FALSE(std::get<bool>(t.value(6)));
}

TEST_F(BrowserTest, DeleteAsksAndRenumbersTheMarks) {
  struct Case {
    const char* what;
    int records;
    std::set<int> marks;
    std::uint32_t at;
    bool yes;
    std::vector<std::string> file;
    std::vector<std::uint32_t> cargo;
    QString counter;
  };
  std::vector<std::string> nine;
  for (int i : {1, 2, 3, 4, 6, 7, 8, 9, 10})
    nine.push_back((i == 3 || i == 7 ? "*C" : "C") + std::to_string(i));
  const Case cases[] = {
      {"delete 5 with marks at 3 and 7",
       10,
       {3, 7},
       5,
       true,
       nine,
       {3, 6},
       "  Record:     5 /     9"},
      {"delete of a marked record",
       3,
       {1, 2},
       2,
       true,
       {"*C1", "C3"},
       {1},
       "  Record:     2 /     2"},
      {"delete of the last record", 3, {}, 3, true, {"C1", "C2"}, {}, "  Record:     2 /     2"},
      {"No removes nothing", 3, {2}, 1, false, {"C1", "*C2", "C3"}, {2}, "  Record:     1 /     3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeManager(c.records, c.marks);
    ASSERT_NE(open(2), nullptr);
    selectRecord(c.at);
    m_kit.clear();
    c.yes ? m_kit.answerYes() : m_kit.answerNo();
    key(Qt::Key_Delete);
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - Question");
    EXPECT_EQ(m_kit.boxes()[0].buttons, kit::Buttons::YesNo);
    EXPECT_EQ(
        m_kit.boxes()[0].text,
        QString("%1: C%1    \r\n\r\nAre you sure you really want to delete this record?").arg(c.at))
        << m_kit.boxes()[0].text.toStdString();
    EXPECT_EQ(managerCalls(), c.file);
    EXPECT_EQ(cargo(), c.cargo);
    EXPECT_EQ(counter(), c.counter);
    closeBrowser();
  }
}

TEST_F(BrowserTest, DeleteQuestionShowsFieldsOneThreeFourFiveAndNineThatHoldText) {
  makeOutput();
  ASSERT_NE(open(3), nullptr);
  m_kit.answerNo();
  key(Qt::Key_Delete);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  // Field 5 is a date and there is no field 9: both empty, their blanks stay.
  EXPECT_EQ(m_kit.boxes()[0].text.section("\r\n", 0, 0), "1: DL1ABC 20M CW  ");
}

TEST_F(BrowserTest, DeleteOfAllMarkedAsksWithTheCount) {
  for (bool yes : {false, true}) {
    SCOPED_TRACE(yes);
    makeManager(6, {2, 4, 5});
    ASSERT_NE(open(2), nullptr);
    selectRecord(3);
    m_kit.clear();
    yes ? m_kit.answerYes() : m_kit.answerNo();
    action("cdbrmdel")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_EQ(m_kit.boxes()[0].text,
              "3 records marked.\r\n\r\nAre you sure you really want to delete all marked "
              "records?");
    if (yes) {
      EXPECT_EQ(managerCalls(), (std::vector<std::string>{"C1", "C3", "C6"}));
      EXPECT_TRUE(cargo().empty());
      EXPECT_FALSE(action("cdbrmdel")->isEnabled());
      EXPECT_EQ(counter(), "  Record:     3 /     3");
    } else {
      EXPECT_EQ(managerCalls(), (std::vector<std::string>{"C1", "*C2", "C3", "*C4", "*C5", "C6"}));
      EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{2, 4, 5}));
      EXPECT_TRUE(action("cdbrmdel")->isEnabled());
    }
    closeBrowser();
  }
  // Nothing marked: no question at all.
  makeManager(2);
  ASSERT_NE(open(2), nullptr);
  m_kit.clear();
  RECMARKDEL();
  EXPECT_TRUE(m_kit.boxes().empty());
}

// After an action the highlighted row and the table's current record are the
// same real record again: the last one where the old one is gone. Del, Enter
// and Space then act on the row the user sees.
TEST_F(BrowserTest, AfterADeleteTheHighlightedRowIsTheCurrentRecord) {
  struct Case {
    const char* what;
    std::set<int> marks;
    std::uint32_t at;
    bool allMarked;  // "Delete marked", else Del
    std::uint32_t left;
    std::string lastCall;  // of the last record left
  };
  const Case cases[] = {
      {"delete marked takes the last three", {8, 9, 10}, 9, true, 7, "C7"},
      {"delete marked takes the last one", {3, 10}, 10, true, 8, "C9"},
      {"delete of the last record", {}, 10, false, 9, "C9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeManager(10, c.marks);
    ASSERT_NE(open(2), nullptr);
    selectRecord(c.at);
    m_kit.clear();
    m_kit.answerYes();
    if (c.allMarked)
      action("cdbrmdel")->trigger();
    else
      key(Qt::Key_Delete);
    QApplication::processEvents();
    ASSERT_EQ(managerFile().size(), std::size_t(c.left));
    const QString n = QString::number(c.left);
    EXPECT_EQ(counter(), QString("  Record: %1 / %1").arg(c.left, 5));
    EXPECT_EQ(browse()->currentIndex().row(), int(c.left) - 1);
    EXPECT_EQ(browse()->workArea().recNo(), c.left);

    m_kit.clear();
    m_kit.answerNo();
    key(Qt::Key_Delete);
    ASSERT_EQ(m_kit.boxes().size(), 1u) << "Del asks about the highlighted record";
    EXPECT_TRUE(m_kit.boxes()[0].text.startsWith(n + ": " + QString::fromStdString(c.lastCall)))
        << m_kit.boxes()[0].text.toStdString();
    QString edited;
    whenForm([&](QDialog* w) {
      edited = w->windowTitle();
      w->reject();
    });
    key(Qt::Key_Return);
    EXPECT_EQ(edited, "Kovrin - " + n);
    // The Down after the mark begins an append on the last row.
    whenForm([](QDialog* w) { w->reject(); });
    key(Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(managerCalls().back(), "*" + c.lastCall);
    EXPECT_EQ(managerFile().size(), std::size_t(c.left));
    closeBrowser();
  }
}

TEST_F(BrowserTest, MarkAndDeleteAfterTheLastRecordDoNothing) {
  makeManager(2);
  ASSERT_NE(open(2), nullptr);
  browse()->workArea().goTo(3);
  m_kit.clear();
  TOGGLEMARKREC();
  RECDEL();
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_EQ(managerCalls(), (std::vector<std::string>{"C1", "C2"}));
}

#ifndef _WIN32
// A disk that fills up while the table is rewritten: the table stays as it
// was, the marks with it, and the user is told.
TEST_F(BrowserTest, ADeleteThatCannotBeWrittenLeavesTableAndMarksAsTheyWere) {
  makeManager(200, {3, 7});
  ASSERT_NE(open(2), nullptr);
  selectRecord(5);
  const QByteArray before = [&] {
    QFile f(m_ctx.MGRFILE);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
  }();
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small{rlim_t(before.size() / 2), old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  m_kit.answerYes();
  key(Qt::Key_Delete);
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(m_kit.boxes().size(), 2u);
  EXPECT_EQ(m_kit.boxes()[1].title, "Kovrin - Error");
  QFile f(m_ctx.MGRFILE);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  EXPECT_EQ(f.readAll(), before);
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{3, 7}));
  EXPECT_EQ(browse()->workArea().recCount(), 200u);
  EXPECT_EQ(browse()->browseModel()->rowCount(), 200);
  EXPECT_EQ(counter(), "  Record:     5 /   200");
  // Once there is room again the same delete goes through.
  m_kit.clear();
  m_kit.answerYes();
  key(Qt::Key_Delete);
  EXPECT_EQ(managerFile().size(), 199u);
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{3, 6}));
}

// A mark or an unmark that the disk cannot take: the box, and the record
// stays as the file holds it, in the grid, in the marks and in the table, so
// that a later write, "Delete marked" and the close do not bring it back.
TEST_F(BrowserTest, AMarkThatCannotBeWrittenIsForgotten) {
  struct Case {
    const char* what;
    std::uint32_t at;
    bool flagged;  // as the file holds it
  };
  const Case cases[] = {{"a mark", 150, false}, {"an unmark", 160, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeManager(200, {3, 160});
    const QByteArray before = test::readFile(m_ctx.MGRFILE);
    ASSERT_NE(open(2), nullptr);
    selectRecord(c.at);
    m_kit.clear();
    rlimit old{};
    getrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, SIG_IGN);
    rlimit small{rlim_t(before.size() / 2), old.rlim_max};
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    key(Qt::Key_Space);
    setrlimit(RLIMIT_FSIZE, &old);
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_TRUE(m_kit.boxes()[0].text.startsWith("The mark could not be written to the table."));
    EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);
    EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{3, 160}));
    BrowseModel* m = browse()->browseModel();
    EXPECT_EQ(m->index(m->rowOf(c.at), 0).data(Qt::BackgroundRole).value<QColor>(),
              c.flagged ? QColor(255, 125, 125) : QColor(220, 220, 220));
    EXPECT_TRUE(action("cdbrmdel")->isEnabled());

    // A cell edit elsewhere that goes through writes that record alone.
    editCell(0, 1, "X");
    std::vector<std::string> calls;
    for (int i = 1; i <= 200; ++i)
      calls.push_back((i == 3 || i == 160 ? "*C" : "C") + std::to_string(i));
    EXPECT_EQ(managerCalls(), calls);
    EXPECT_EQ(rtrim(managerFile()[0].fields[1]), "X");
    m_kit.clear();
    m_kit.answerNo();
    action("cdbrmdel")->trigger();
    QApplication::processEvents();
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_TRUE(m_kit.boxes()[0].text.startsWith("2 records marked."))
        << m_kit.boxes()[0].text.toStdString();
    closeBrowser();
    EXPECT_EQ(managerCalls(), calls);
  }
}
#endif

// The browser's own boxes in the language in force, under a title in the
// same language; the library's reason follows on the next line.
TEST_F(BrowserTest, TheBrowsersBoxesSpeakTheCurrentLanguage) {
  struct Lead {
    QString en, de;
  };
  const Lead cannotOpen{"The table cannot be opened.", "Die Tabelle kann nicht geöffnet werden."};
  const Lead noMark{"The mark could not be written to the table.",
                    "Die Markierung konnte nicht in die Tabelle geschrieben werden."};
  const Lead unchanged{
      "The table could not be changed; it holds its records as before.",
      "Die Tabelle konnte nicht geändert werden; sie enthält ihre Sätze wie zuvor."};
  const Lead noRecord{"The record could not be written to the table.",
                      "Der Satz konnte nicht in die Tabelle geschrieben werden."};
  for (const int language : {1, 2}) {
    const bool de = language == 2;
    SCOPED_TRACE(de ? "DE" : "EN");
    lang().SetLangById(language);
    const QString title = de ? "Kovrin - Fehler" : "Kovrin - Error";
    auto expectBox = [&](const Lead& lead) {
      ASSERT_FALSE(m_kit.boxes().empty());
      const kit::Scripted::Call box = m_kit.boxes().back();
      EXPECT_EQ(box.title, title);
      EXPECT_TRUE(box.text.startsWith((de ? lead.de : lead.en) + "\r\n")) << box.text.toStdString();
    };

    const QString mgr = m_ctx.MGRFILE;
    m_ctx.MGRFILE = m_dir.filePath("missing.dbf");
    m_kit.clear();
    EXPECT_EQ(openBrowser(2, m_ctx), nullptr);
    expectBox(cannotOpen);
    m_ctx.MGRFILE = mgr;

    // The record form's buttons.
    makeManager(3);
    ASSERT_NE(open(2), nullptr);
    QString cancel;
    whenForm([&](QDialog* w) {
      cancel = w->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->text();
      w->reject();
    });
    key(Qt::Key_Return);
    EXPECT_EQ(cancel, de ? "Abbrechen" : "Cancel");
    closeBrowser();

#ifndef _WIN32
    // Writes that the file size limit refuses: every record past the middle
    // of the file.
    struct Case {
      const char* what;
      std::function<void()> act;
      const Lead& lead;
    };
    const Case cases[] = {
        {"mark", [&] { key(Qt::Key_Space); }, noMark},
        {"insert", [&] { key(Qt::Key_Insert); }, unchanged},
        {"delete",
         [&] {
           m_kit.answerYes();
           key(Qt::Key_Delete);
         },
         unchanged},
        {"delete marked",
         [&] {
           m_kit.answerYes();
           action("cdbrmdel")->trigger();
         },
         unchanged},
        {"cell",
         [&] {
           const QRect cell = browse()->visualRect(browse()->currentIndex().siblingAtColumn(1));
           QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
           QTest::mouseDClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
           auto* ed = browse()->findChild<QLineEdit*>("cellEditor");
           ASSERT_NE(ed, nullptr);
           ed->setText("NEW");
           QTest::keyClick(ed, Qt::Key_Return);
           QApplication::processEvents();
         },
         noRecord},
        {"record form",
         [&] {
           whenForm([](QDialog* w) {
             w->findChild<QLineEdit*>("MANAGER")->setText("NEW");
             w->accept();
           });
           key(Qt::Key_Return);
         },
         noRecord},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      makeManager(200, {3});
      ASSERT_NE(open(2), nullptr);
      selectRecord(150);
      m_kit.clear();
      rlimit old{};
      getrlimit(RLIMIT_FSIZE, &old);
      signal(SIGXFSZ, SIG_IGN);
      rlimit small{rlim_t(QFile(m_ctx.MGRFILE).size() / 2), old.rlim_max};
      ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
      c.act();
      QApplication::processEvents();
      setrlimit(RLIMIT_FSIZE, &old);
      expectBox(c.lead);
      closeBrowser();
    }
#endif
  }
  lang().SetLangById(1);
}

// The wheel moves the current row as Up and Down do, a row per notch.
TEST_F(BrowserTest, TheWheelMovesTheCurrentRow) {
  makeManager(60);
  ASSERT_NE(open(2), nullptr);
  auto wheel = [&](int delta) {
    QWidget* vp = browse()->viewport();
    const QPointF at = vp->rect().center();
    QWheelEvent e(at, vp->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                  Qt::NoScrollPhase, false);
    QApplication::sendEvent(vp, &e);
    QApplication::processEvents();
  };
  // A form coming up would be an append: closed at once, and noted.
  bool formSeen = false;
  QTimer guard;
  QObject::connect(&guard, &QTimer::timeout, [&] {
    auto* w = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (w && w->objectName() == "bEditRec") {
      formSeen = true;
      w->reject();
    }
  });
  guard.start(10);
  struct Step {
    int delta;  // towards the user is down
    std::uint32_t rec;
  };
  const Step steps[] = {{-120, 2}, {-360, 5}, {120, 4}, {-60, 4}, {-60, 5}, {1200, 1}, {120, 1}};
  for (const Step& s : steps) {
    SCOPED_TRACE(s.delta);
    wheel(s.delta);
    EXPECT_EQ(browse()->workArea().recNo(), s.rec);
    EXPECT_EQ(browse()->browseModel()->recNoAt(browse()->currentIndex().row()), s.rec);
    EXPECT_EQ(counter(), QString("  Record: %1 /    60").arg(s.rec, 5));
  }
  // Far down the current row stays in sight; the last row stays the last.
  for (int i = 0; i < 70; ++i) wheel(-120);
  EXPECT_EQ(browse()->workArea().recNo(), 60u);
  const QRect shown = browse()->visualRect(browse()->currentIndex());
  EXPECT_TRUE(browse()->viewport()->rect().contains(shown))
      << shown.y() << "+" << shown.height() << " in " << browse()->viewport()->height();
  EXPECT_FALSE(formSeen) << "the wheel appends nothing";
  EXPECT_EQ(managerFile().size(), 60u);
}

// ---------------------------------------------------------------- editing

// Typed texts by field type and language: a refused one (the box in the
// language of the window, naming the reason) leaves the whole file as it
// was. Numbers are taken from their digits, in German with a decimal comma
// too; dates are typed in the language's date form.
TEST_F(BrowserTest, CellEditsReachTheFileAsTheFieldTakesThem) {
  makeOutput();
  ASSERT_NE(open(3), nullptr);
  struct Case {
    const char* language;
    int column;  // 1-based
    QString typed;
    std::string stored;  // empty: refused, the field keeps its bytes
    QString box;         // part of the refusal's text
  };
  const Case cases[] = {
      {"EN",
       1,
       QString::fromUtf8("Ö1Äß"),
       "\x99"
       "1\x8e\xe1      ",
       {}},
      {"EN", 1, "A-VERY-LONG-CALLSIGN", "A-VERY-LON", {}},
      {"EN", 1, QString::fromUtf8("M04O€Łž日"), "",
       QString::fromUtf8("code page 437 lacks: € Ł ž 日\r\nField CALL cannot")},
      {"DE", 1, QString::fromUtf8("€5 ß"), "", QString::fromUtf8("Codepage 437 nicht gibt: €")},
      {"EN", 2, "12.3", " 12.30", {}},
      {"EN", 2, "-7", " -7.00", {}},
      {"EN", 2, "2.345", "  2.35", {}},
      {"EN", 2, "-.005", " -0.01", {}},
      {"EN", 2, "1234567", "", "does not fit field POWER"},
      {"EN", 2, "12abc", "", "\"12abc\" is not a number.\r\nField POWER takes numbers only."},
      {"EN", 2, "14,074", "", "\"14,074\" is not a number."},
      {"DE", 2, "14,074", " 14.07", {}},
      {"DE", 2, "-3,5", " -3.50", {}},
      // A point before exactly three digits reads as thousands to a German
      // eye: refused, never stored as 1.50 or 5.
      {"DE", 2, "1.500", "", "\"1.500\" kann zweierlei bedeuten.\r\nFeld POWER: Nachkommastellen"},
      {"DE", 2, "-.250", "", "bitte mit Komma eingeben"},
      {"DE", 7, "5.000", "", "\"5.000\" kann zweierlei bedeuten.\r\nFeld RST"},
      {"DE", 2, "14.07", " 14.07", {}},
      {"DE", 2, "1.2345", "  1.23", {}},
      {"DE", 7, "500", "500", {}},
      {"EN", 2, "1.500", "  1.50", {}},
      {"DE", 2, "14.5", " 14.50", {}},
      {"DE", 2, "1,2,3", "", "\"1,2,3\" ist keine Zahl.\r\nFeld POWER nimmt nur Zahlen auf."},
      {"DE", 2, "1234567", "", "passt nicht in Feld POWER"},
      {"EN", 5, "02/28/2025", "20250228", {}},
      {"EN", 5, "3/1/2025", "20250301", {}},
      {"EN", 5, "2025-03-02", "", "takes dates as mm/dd/yyyy."},
      {"EN", 5, "02/30/2025", "", "\"02/30/2025\" is not a date."},
      {"DE", 5, "28.02.2025", "20250228", {}},
      {"DE", 5, "02/28/2025", "", "Feld QSODATE nimmt Daten in der Form dd.mm.yyyy auf."},
      {"EN", 6, "t", "T", {}},
      {"EN", 6, ".F.", "F", {}},
      {"EN", 6, "maybe", "", "is not a logical value"},
      {"DE", 6, "j", "T", {}},
      {"DE", 6, "vielleicht", "", "ist kein logischer Wert"},
      {"EN", 7, "599", "599", {}},
      {"EN", 7, "1234", "", "does not fit"},
  };
  auto fileField = [&](int col) {
    return readTableFile(m_ctx.DBFOFILE, {10, 6, 5, 5, 8, 1, 3})[0].fields[std::size_t(col - 1)];
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.language) + " " + c.typed.toStdString());
    lang().SetLang(c.language);
    setDateFormat(QString(c.language) == "DE" ? DateFormat::DMY : DateFormat::MDY);
    const QByteArray before = test::readFile(m_ctx.DBFOFILE);
    m_kit.clear();
    // A double click opens the editor in the cell.
    const QRect cell = browse()->visualRect(browse()->browseModel()->index(0, c.column - 1));
    QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
    QTest::mouseDClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
    auto* ed = browse()->findChild<QLineEdit*>("cellEditor");
    ASSERT_NE(ed, nullptr);
    ed->selectAll();
    ed->insert(c.typed);  // as typed; QTest types ASCII only
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();
    QApplication::processEvents();
    if (c.stored.empty()) {
      EXPECT_EQ(test::readFile(m_ctx.DBFOFILE), before) << "a refused edit writes nothing";
      ASSERT_EQ(m_kit.boxes().size(), 1u);
      EXPECT_EQ(m_kit.boxes()[0].title,
                QString(c.language) == "DE" ? "Kovrin - Fehler" : "Kovrin - Error");
      EXPECT_TRUE(m_kit.boxes()[0].text.contains(c.box)) << m_kit.boxes()[0].text.toStdString();
      // The editor stays with the typed text to be corrected; Escape gives
      // it up.
      ed = browse()->findChild<QLineEdit*>("cellEditor");
      ASSERT_NE(ed, nullptr);
      EXPECT_TRUE(ed->isVisible());
      EXPECT_EQ(ed->text(), c.typed.left(ed->maxLength()));
      QTest::keyClick(ed, Qt::Key_Escape);
      QApplication::processEvents();
      QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      EXPECT_FALSE(browse()->editing());
      EXPECT_EQ(browse()->findChild<QLineEdit*>("cellEditor"), nullptr);
      EXPECT_EQ(test::readFile(m_ctx.DBFOFILE), before);
    } else {
      EXPECT_EQ(fileField(c.column), c.stored);
      EXPECT_TRUE(m_kit.boxes().empty());
    }
  }
  EXPECT_EQ(browse()->browseModel()->index(0, 1).data().toString(), "14.50");
  // Dates show in the language's form, four-digit years.
  lang().SetLang("EN");
  setDateFormat(DateFormat::MDY);
  EXPECT_EQ(browse()->browseModel()->index(1, 4).data().toString(), "05/11/2024");
  lang().SetLang("DE");
  setDateFormat(DateFormat::DMY);
  EXPECT_EQ(browse()->browseModel()->index(1, 4).data().toString(), "11.05.2024");
}

// A date the field refuses, then a click on another cell, then the
// window's close box: each time the box, the editor open with the typed
// text and the window with it; once corrected, the close writes it.
TEST_F(BrowserTest, ARefusedCellValueWaitsToBeCorrected) {
  lang().SetLang("DE");
  setDateFormat(DateFormat::DMY);
  makeOutput();
  const QByteArray before = test::readFile(m_ctx.DBFOFILE);
  QDialog* f = open(3);
  ASSERT_NE(f, nullptr);
  const QRect cell = browse()->visualRect(browse()->browseModel()->index(0, 4));
  QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
  auto* ed = browse()->findChild<QLineEdit*>("cellEditor");
  ASSERT_NE(ed, nullptr);
  ed->selectAll();
  QTest::keyClicks(ed, "99.99.9999");
  const QString refused = QString::fromUtf8("\"99.99.9999\" ist kein Datum.");
  auto expectWaiting = [&](const char* after) {
    SCOPED_TRACE(after);
    QApplication::processEvents();
    ASSERT_EQ(m_kit.boxes().size(), 1u);
    EXPECT_TRUE(m_kit.boxes()[0].text.startsWith(refused)) << m_kit.boxes()[0].text.toStdString();
    EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - Fehler");
    EXPECT_TRUE(f->isVisible());
    EXPECT_TRUE(browse()->editing());
    EXPECT_TRUE(ed->isVisible());
    EXPECT_EQ(ed->text(), "99.99.9999");
    EXPECT_EQ(browse()->currentIndex().row(), 0);
    EXPECT_EQ(test::readFile(m_ctx.DBFOFILE), before);
    m_kit.clear();
  };
  QTest::keyClick(ed, Qt::Key_Return);
  expectWaiting("Enter");
  const QRect other = browse()->visualRect(browse()->browseModel()->index(2, 0));
  QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, other.center());
  expectWaiting("a click on another row");
  f->windowHandle()->close();  // as the close box does
  expectWaiting("the close box");
  action("cdbexit")->trigger();
  expectWaiting("Exit in the menu");

  ed->setText("01.02.2025");
  f->windowHandle()->close();
  QApplication::processEvents();
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_FALSE(f->isVisible());
  EXPECT_EQ(readTableFile(m_ctx.DBFOFILE, {10, 6, 5, 5, 8, 1, 3})[0].fields[4], "20250201");
}

TEST_F(BrowserTest, EnterEditsTheRecordInItsFormAndAltAAppends) {
  makeManager(3);
  ASSERT_NE(open(2), nullptr);
  selectRecord(2);
  // Fill the form that opens, or cancel it.
  auto fill = [&](const QString& manager, bool ok, const QString& call = {}) {
    whenForm([=](QDialog* w) {
      if (!call.isNull()) w->findChild<QLineEdit*>("RUFZEICHEN")->setText(call);
      w->findChild<QLineEdit*>("MANAGER")->setText(manager);
      ok ? w->accept() : w->reject();
    });
  };
  fill("NEWMGR", true);
  key(Qt::Key_Return);
  auto file = managerFile();
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(rtrim(file[1].fields[1]), "NEWMGR");
  EXPECT_EQ(rtrim(file[1].fields[0]), "C2");
  EXPECT_EQ(browse()->browseModel()->index(1, 1).data().toString(), "NEWMGR");

  fill("IGNORED", false);
  key(Qt::Key_Return);
  EXPECT_EQ(rtrim(managerFile()[1].fields[1]), "NEWMGR");

  fill("APPMGR", true, "D1NEW");
  key(Qt::Key_A, Qt::AltModifier);
  file = managerFile();
  ASSERT_EQ(file.size(), 4u);
  EXPECT_EQ(rtrim(file[3].fields[0]), "D1NEW");
  EXPECT_EQ(browse()->workArea().recNo(), 4u);
  EXPECT_EQ(browse()->currentIndex().row(), 3);
  EXPECT_EQ(counter(), "  Record:     4 /     4");

  // Down on the last row appends too; Cancel leaves the table as it was.
  fill("X", false);
  key(Qt::Key_Down);
  EXPECT_EQ(managerFile().size(), 4u);
  fill("DOWNMGR", true, "D2NEW");
  key(Qt::Key_Down);
  ASSERT_EQ(managerFile().size(), 5u);
  EXPECT_EQ(rtrim(managerFile()[4].fields[1]), "DOWNMGR");
}

// Every way into the record form puts the cursor in its first field, its
// text selected: what the user types at once replaces it, and Enter writes
// it through OK.
TEST_F(BrowserTest, TheRecordFormTakesTypingAtOnce) {
  struct Case {
    const char* what;
    std::function<void()> open;
    std::uint32_t at;    // the record selected before
    std::size_t record;  // 0-based in the file afterwards
    std::string call;
  };
  const Case cases[] = {
      {"Enter", [this] { key(Qt::Key_Return); }, 2, 1, "ZQ"},
      {"Alt+A", [this] { key(Qt::Key_A, Qt::AltModifier); }, 2, 3, "ZQ"},
      {"the menu's edit record",
       [this] {
         action("cdbredit")->trigger();
         QApplication::processEvents();
       },
       1, 0, "ZQ"},
      {"Down on the last row", [this] { key(Qt::Key_Down); }, 3, 3, "ZQ"},
      {"Space on the last row", [this] { key(Qt::Key_Space); }, 3, 3, "ZQ"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    makeManager(3);
    ASSERT_NE(open(2), nullptr);
    selectRecord(c.at);
    QString focused;
    whenForm([&](QDialog* w) {
      QWidget* fw = QApplication::focusWidget();
      focused = fw ? fw->objectName() : QString();
      if (!fw || fw->window() != w) return w->reject();
      QTest::keyClicks(fw, "ZQ");
      QTest::keyClick(fw, Qt::Key_Return);
    });
    c.open();
    QApplication::processEvents();
    EXPECT_EQ(focused, "RUFZEICHEN");
    const auto file = managerFile();
    ASSERT_GT(file.size(), c.record);
    EXPECT_EQ(rtrim(file[c.record].fields[0]), c.call);
    closeBrowser();
  }
}

// Every byte shows as its code page 437 character and keeps its value
// through edits: 0x1A, 0x1C and 0x7F too, which the IBM437 codec swaps.
TEST_F(BrowserTest, ControlBytesShowAsTheirCharactersAndSurviveEdits) {
  makeOutput();
  const std::string bytes =
      "A\x1A\x1C\x7F"
      "B";
  {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.DBFOFILE), dbf::Share::Exclusive));
    ASSERT_TRUE(t.goTo(1) && t.fieldPutRaw(1, bytes) && t.close());
  }
  auto callAndBand = [&] {
    const auto rec = readTableFile(m_ctx.DBFOFILE, {10, 6, 5, 5, 8, 1, 3})[0];
    return std::pair{rec.fields[0], rec.fields[2]};
  };
  ASSERT_NE(open(3), nullptr);
  const QString shown = QString::fromUtf16(u"A\u001A\u001C\u007FB");
  EXPECT_EQ(browse()->browseModel()->index(0, 0).data().toString(), shown);

  struct Case {
    const char* what;
    const char* field;       // the entry changed in the record-edit form
    QString typed;           // empty: the shown text with "C" added
    std::string call, band;  // the file's bytes afterwards
  };
  const Case cases[] = {
      {"another field", "BAND", "40M", bytes + "     ", "40M  "},
      {"the field itself", "CALL", {}, bytes + "C    ", "40M  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    selectRecord(1);
    QString before;
    whenForm([&](QDialog* w) {
      before = w->findChild<QLineEdit*>("CALL")->text();
      auto* e = w->findChild<QLineEdit*>(c.field);
      e->setText(c.typed.isEmpty() ? e->text() + "C" : c.typed);
      w->accept();
    });
    key(Qt::Key_Return);
    EXPECT_EQ(before.left(5), shown) << "the form shows the same characters";
    EXPECT_EQ(callAndBand(), std::pair(c.call, c.band));
  }
  // In the cell as well.
  const QRect cell = browse()->visualRect(browse()->browseModel()->index(0, 0));
  QTest::mouseClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
  QTest::mouseDClick(browse()->viewport(), Qt::LeftButton, {}, cell.center());
  auto* ed = browse()->findChild<QLineEdit*>("cellEditor");
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->text(), shown + "C");
  ed->setText(ed->text() + "D");
  QTest::keyClick(ed, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(callAndBand().first, bytes + "CD   ");
}

// ---------------------------------------------------------------- memo fields

#ifndef _WIN32
// A dBase III table with a memo field as python3-dbf makes it: the cells
// and the record form show the memo texts, an edit appends the text to the
// .dbt and points the field at it, and python3-dbf reads the result.
TEST_F(BrowserTest, MemoFieldsShowTheirTextsAndEditsGoToTheMemoFile) {
  m_ctx.MGRFILE = m_dir.filePath("memo.dbf");
  ASSERT_EQ(python(m_dir.path(), kMakeMemoTable, m_ctx.MGRFILE), "made\n");
  const QString dbt = m_dir.filePath("memo.dbt");
  ASSERT_NE(open(2), nullptr);
  BrowseModel* m = browse()->browseModel();
  EXPECT_EQ(shownColumn(4), (QStringList{"first memo", QString::fromUtf8("Müller line two"), ""}));
  EXPECT_EQ(m->index(1, 4).data(Qt::EditRole).toString(), QString::fromUtf8("Müller\r\nline two"));
  EXPECT_FALSE(Qt::Alignment(m->index(0, 4).data(Qt::TextAlignmentRole).toInt()) & Qt::AlignRight);

  // Enter with nothing typed writes nothing, in either file.
  const QByteArray dbfBefore = test::readFile(m_ctx.MGRFILE), dbtBefore = test::readFile(dbt);
  editCell(1, 4);
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), dbfBefore);
  EXPECT_EQ(test::readFile(dbt), dbtBefore);

  editCell(0, 4, "hello");
  EXPECT_TRUE(m_kit.boxes().empty()) << m_kit.boxes()[0].text.toStdString();
  EXPECT_EQ(m->index(0, 4).data().toString(), "hello");
  selectRecord(2);
  whenForm([](QDialog* w) {
    auto* e = w->findChild<QLineEdit*>("NOTE");
    e->setText(e->text() + QString::fromUtf8(" äöü"));
    w->accept();
  });
  key(Qt::Key_Return);
  const QByteArray dbtAfter = test::readFile(dbt);
  EXPECT_EQ(dbtAfter.left(dbtBefore.size()).mid(512), dbtBefore.mid(512))
      << "the old texts stay where they were";
  EXPECT_TRUE(dbtAfter.contains("hello\x1A\x1A"));
  EXPECT_EQ(python(m_dir.path(), kReadMemoTable, m_ctx.MGRFILE),
            "ALPHA 'hello' 1.5 3\n"
            "BRAVO 'M\xC3\xBCller\\r\\nline two \xC3\xA4\xC3\xB6\xC3\xBC' -2.25 4\n"
            "CHARLIE '' 0.0 5\n");
  closeBrowser();
  ASSERT_NE(open(2), nullptr);
  EXPECT_EQ(shownColumn(4), (QStringList{"hello", QString::fromUtf8("Müller line two äöü"), ""}));
}

// A memo block number past the end of the memo file (the file put back from
// an older copy): the cell gives the library's reason, in either language,
// instead of showing an empty text; another record's new text is refused with
// the reason, since it would land in that block; the record itself takes a
// new text, and then the others may again.
TEST_F(BrowserTest, AMemoPointingPastTheEndOfItsFileSaysSoAndTakesNoTextOverIt) {
  m_ctx.MGRFILE = m_dir.filePath("memo.dbf");
  ASSERT_EQ(python(m_dir.path(), kMakeMemoTable, m_ctx.MGRFILE), "made\n");
  const QString dbt = m_dir.filePath("memo.dbt");
  {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive));
    t.goTo(3);
    ASSERT_TRUE(t.fieldPutRaw(5, "         7"));
    ASSERT_TRUE(t.close());
  }
  const QByteArray dbtBefore = test::readFile(dbt);
  for (const char* language : {"DE", "EN"}) {
    SCOPED_TRACE(language);
    lang().SetLang(language);
    ASSERT_NE(open(2), nullptr);
    const QString cell = browse()->browseModel()->index(2, 4).data().toString();
    EXPECT_TRUE(cell.startsWith("Field NOTE of record 3 points to block 7")) << cell.toStdString();
    EXPECT_TRUE(cell.contains("past its end")) << cell.toStdString();
    EXPECT_EQ(browse()->browseModel()->index(2, 4).data(Qt::EditRole).toString(), "")
        << "an edit starts empty";
    closeBrowser();
  }
  ASSERT_NE(open(2), nullptr);
  editCell(0, 4, "hello");
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_TRUE(m_kit.boxes()[0].text.contains("record 3")) << m_kit.boxes()[0].text.toStdString();
  EXPECT_EQ(test::readFile(dbt), dbtBefore);
  EXPECT_EQ(browse()->browseModel()->index(0, 4).data().toString(), "first memo");
  // The refused text waits in its editor to be corrected; Escape gives it up.
  if (auto* ed = browse()->findChild<QLineEdit*>("cellEditor")) {
    QTest::keyClick(ed, Qt::Key_Escape);
    QApplication::processEvents();
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  ASSERT_FALSE(browse()->editing());
  m_kit.clear();
  editCell(2, 4, "mended");
  EXPECT_TRUE(m_kit.boxes().empty()) << m_kit.boxes()[0].text.toStdString();
  editCell(0, 4, "hello");
  EXPECT_TRUE(m_kit.boxes().empty()) << m_kit.boxes()[0].text.toStdString();
  EXPECT_EQ(shownColumn(4), (QStringList{"hello", QString::fromUtf8("Müller line two"), "mended"}));
  EXPECT_EQ(python(m_dir.path(), kReadMemoTable, m_ctx.MGRFILE),
            "ALPHA 'hello' 1.5 3\n"
            "BRAVO 'M\xC3\xBCller\\r\\nline two' -2.25 4\n"
            "CHARLIE 'mended' 0.0 5\n");
}
#endif

// ---------------------------------------------------------------- untouched fields

// Enter in a cell, or OK in the record form, with nothing typed writes
// nothing: not a twenty-digit number through a double, not a logical "?" as
// "F", not a byte 0x7F or a stored non-date. A number that is typed is
// stored from its digits.
TEST_F(BrowserTest, AnEditWithNothingTypedWritesNothing) {
  std::string err;
  ASSERT_TRUE(dbf::create(fsPath(m_ctx.MGRFILE),
                          {{"BIG", 'N', 20, 0},
                           {"OK", 'L', 1, 0},
                           {"TEXT", 'C', 6, 0},
                           {"DAY", 'D', 8, 0},
                           {"FREQ", 'N', 7, 3}},
                          &err))
      << err;
  {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive));
    ASSERT_TRUE(t.append());
    ASSERT_TRUE(t.fieldPutRaw(1, "12345678901234567890") && t.fieldPutRaw(2, "?") &&
                t.fieldPutRaw(3, "A\x7F\x1A\xFF") && t.fieldPutRaw(4, "2025  31") &&
                t.fieldPutRaw(5, "1.2.3"));
    ASSERT_TRUE(t.close());
  }
  const QByteArray before = test::readFile(m_ctx.MGRFILE);
  ASSERT_NE(open(2), nullptr);
  for (int col = 0; col < 5; ++col) {
    SCOPED_TRACE(col);
    m_kit.clear();
    editCell(0, col);
    EXPECT_TRUE(m_kit.boxes().empty());
    EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);
  }
  selectRecord(1);
  whenForm([](QDialog* w) { w->accept(); });
  key(Qt::Key_Return);
  EXPECT_TRUE(m_kit.boxes().empty()) << "unchanged texts are not checked either";
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);

  // A typed number keeps every digit.
  editCell(0, 0, "98765432109876543210");
  EXPECT_EQ(readTableFile(m_ctx.MGRFILE, {20, 1, 6, 8, 7})[0].fields,
            (std::vector<std::string>{"98765432109876543210", "?", "A\x7F\x1A\xFF  ", "2025  31",
                                      "1.2.3  "}));
}

// ---------------------------------------------------------------- links and the disk

#ifndef _WIN32
// Insert, delete and delete of the marked records on a manager table
// reached through a symbolic link, and on one with a second hard link: the
// file itself changes, the link stays a link, the links stay together, and
// the mode stays.
TEST_F(BrowserTest, RecordActionsChangeTheFileBehindALinkInPlace) {
  for (const bool symlink : {true, false}) {
    SCOPED_TRACE(symlink ? "symbolic link" : "hard link");
    const QString real = m_dir.filePath("real.dbf");
    const QString other = m_dir.filePath(symlink ? "link.dbf" : "hard.dbf");
    QFile::remove(other);
    m_ctx.MGRFILE = real;
    makeManager(5, {4});
    if (symlink)
      ASSERT_TRUE(QFile::link(real, other));
    else
      ASSERT_EQ(::link(QFile::encodeName(real).constData(), QFile::encodeName(other).constData()),
                0);
    ASSERT_EQ(chmod(QFile::encodeName(real).constData(), 0604), 0);
    struct stat before {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &before), 0);
    m_ctx.MGRFILE = symlink ? other : real;
    ASSERT_NE(open(2), nullptr);
    selectRecord(2);
    key(Qt::Key_Insert);  // "", C2 .. moved on
    selectRecord(1);
    m_kit.answerYes();
    key(Qt::Key_Delete);  // C1 gone
    m_kit.answerYes();
    action("cdbrmdel")->trigger();  // C4 gone
    QApplication::processEvents();
    closeBrowser();
    m_ctx.MGRFILE = real;
    EXPECT_EQ(managerCalls(), (std::vector<std::string>{"", "C2", "C3", "C5"}));
    struct stat after {};
    ASSERT_EQ(stat(QFile::encodeName(real).constData(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_nlink, before.st_nlink);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(QFileInfo(other).isSymLink(), symlink);
    EXPECT_EQ(test::readFile(other), test::readFile(real));
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(),
              2 + (QFile::exists(tempIndexFile(m_ctx)) ? 1 : 0))
        << "nothing is left beside the table";
    QFile::remove(other);
  }
}

// The table's path no longer leads to the open file (removed, renamed, or
// replaced by a copy from outside): every write is refused with a box that
// names the path, in the language in force; the grid, the marks, the file
// under its new name and the folder stay as they were.
TEST_F(BrowserTest, ATableGoneFromItsPathTakesNoEdit) {
  struct Way {
    const char* what;
    std::function<void(const QString& path, const QString& aside)> change;
  };
  const Way ways[] = {
      {"removed", [](const QString& p, const QString&) { ASSERT_TRUE(QFile::remove(p)); }},
      {"renamed", [](const QString& p, const QString& a) { ASSERT_TRUE(QFile::rename(p, a)); }},
      {"replaced",
       [](const QString& p, const QString& a) {
         ASSERT_TRUE(QFile::copy(p, a));
         ASSERT_TRUE(QFile::remove(p));
         ASSERT_TRUE(QFile::copy(a, p));
       }},
  };
  const std::vector<WriteAct> acts = writeActs(1, 1, "NEW");
  const QString aside = m_dir.filePath("aside.dbf");
  for (const int language : {1, 2}) {
    lang().SetLangById(language);
    const QString lead = language == 1 ? " is no longer the table that was opened"
                                       : " ist nicht mehr die geöffnete Tabelle";
    const QString nothing = language == 1 ? "Nothing was written." : "Es wurde nichts geschrieben.";
    for (const Way& w : ways) {
      for (const WriteAct& a : acts) {
        SCOPED_TRACE(std::string(language == 1 ? "EN " : "DE ") + w.what + ", " + a.what);
        QFile::remove(aside);
        makeManager(5, {4});
        ASSERT_NE(open(2), nullptr);
        selectRecord(2);
        w.change(m_ctx.MGRFILE, aside);
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        const QByteArray asideBefore = test::readFile(aside);
        m_kit.clear();
        a.act();
        QApplication::processEvents();
        const auto boxes = m_kit.boxes();
        ASSERT_FALSE(boxes.empty());
        const kit::Scripted::Call box = boxes.back();
        EXPECT_EQ(box.icon, kit::Icon::Stop);
        EXPECT_EQ(box.title, language == 1 ? "Kovrin - Error" : "Kovrin - Fehler");
        EXPECT_TRUE(box.text.startsWith(m_ctx.MGRFILE + lead)) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(nothing)) << box.text.toStdString();
        EXPECT_EQ(browse()->browseModel()->rowCount(), 5) << "no new row";
        EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{4}));
        EXPECT_EQ(browse()->browseModel()->index(1, 0).data(Qt::BackgroundRole).value<QColor>(),
                  QColor(220, 220, 220))
            << "no mark shown";
        EXPECT_EQ(shownColumn(1), (QStringList{"M1", "M2", "M3", "M4", "M5"}));
        EXPECT_EQ(test::readFile(aside), asideBefore);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), files)
            << "no journal, nothing beside";
        closeBrowser();
      }
    }
  }
  lang().SetLangById(1);
  // A table whose path is still its own takes the same edit.
  makeManager(3);
  ASSERT_NE(open(2), nullptr);
  m_kit.clear();
  key(Qt::Key_Space);
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_EQ(managerCalls(), (std::vector<std::string>{"*C1", "C2", "C3"}));
}

// Another program writes the open table in place, past the advisory lock
// (cp over it, python3-dbf, a manager program under Wine): every write is
// refused with a box that names the path, in the language in force, and
// the file keeps the other program's work, at the close of the window too.
TEST_F(BrowserTest, ATableAnotherProgramChangedTakesNoEdit) {
  const QString twelve = m_dir.filePath("m12.dbf");
  struct Way {
    const char* what;
    std::function<void(const QString& path)> change;
  };
  const Way ways[] = {
      {"a table of 12 records copied over it",
       [&](const QString& p) { ASSERT_TRUE(test::writeFile(p, test::readFile(twelve))); }},
      {"python3-dbf appended and changed record 1",
       [&](const QString& p) {
         EXPECT_EQ(python(m_dir.path(),
                          "import dbf, sys\n"
                          "t = dbf.Table(sys.argv[1]); t.open(dbf.READ_WRITE)\n"
                          "t.append(('NEWCALL', 'NEWMGR'))\n"
                          "with t[0] as r: r.manager = 'FIRST'\n"
                          "t.close()\n"
                          "print('done')\n",
                          p),
                   "done\n");
       }},
      {"cut short to 2 records",
       [](const QString& p) {
         QByteArray b = test::readFile(p);
         const int headerLen = (unsigned char)b[8] | ((unsigned char)b[9] << 8);
         b.truncate(headerLen + 2 * 31);
         b[4] = 2;
         ASSERT_TRUE(test::writeFile(p, b + '\x1A'));
       }},
  };
  const std::vector<WriteAct> acts = writeActs(4, 0, "EDITED");
  makeManager(12);
  ASSERT_TRUE(QFile::rename(m_ctx.MGRFILE, twelve));
  for (const int language : {1, 2}) {
    lang().SetLangById(language);
    const QString lead = language == 1
                             ? " was changed by another program since it was read."
                             : " wurde seit dem Lesen von einem anderen Programm geändert.";
    const QString nothing = language == 1 ? "Nothing was written." : "Es wurde nichts geschrieben.";
    for (const Way& w : ways) {
      for (const WriteAct& a : acts) {
        SCOPED_TRACE(std::string(language == 1 ? "EN " : "DE ") + w.what + ", " + a.what);
        makeManager(10, {4});
        ASSERT_NE(open(2), nullptr);
        // Not the last row: a mark there moves on into a new record's form.
        selectRecord(9);
        w.change(m_ctx.MGRFILE);
        const QByteArray theirs = test::readFile(m_ctx.MGRFILE);
        const QStringList files = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
        m_kit.clear();
        a.act();
        QApplication::processEvents();
        const auto boxes = m_kit.boxes();
        EXPECT_FALSE(boxes.empty()) << "no box";
        const kit::Scripted::Call box = boxes.empty() ? kit::Scripted::Call{} : boxes.back();
        EXPECT_EQ(box.icon, kit::Icon::Stop);
        EXPECT_EQ(box.title, language == 1 ? "Kovrin - Error" : "Kovrin - Fehler");
        EXPECT_TRUE(box.text.startsWith(m_ctx.MGRFILE + lead)) << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(nothing)) << box.text.toStdString();
        EXPECT_EQ(browse()->browseModel()->rowCount(), 10) << "no new row";
        EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{4})) << "no mark given or taken";
        EXPECT_EQ(test::readFile(m_ctx.MGRFILE), theirs);
        EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden), files)
            << "no journal, nothing beside";
        m_kit.clear();
        closeBrowser();
        EXPECT_TRUE(m_kit.boxes().empty()) << "the close had nothing left to write";
        EXPECT_EQ(test::readFile(m_ctx.MGRFILE), theirs) << "not at the close either";
      }
    }
  }
}

// A rewrite killed half way (in a child, through the library's hook): the
// browser opening the table next finds the old records and no journal.
TEST_F(BrowserTest, ATableLeftHalfRewrittenIsPutBackWhenItIsOpened) {
  makeManager(6, {2});
  const QByteArray before = test::readFile(m_ctx.MGRFILE);
  const pid_t child = fork();
  if (child == 0) {
    dbf::test_hooks::setCommitHook([](const char* step) {
      if (std::string(step) == "write") raise(SIGKILL);
    });
    dbf::Table t;
    if (t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive)) t.pack();
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status));
  const auto journal = dbf::Table::journalPath(fsPath(m_ctx.MGRFILE));
  ASSERT_TRUE(std::filesystem::exists(journal));
  EXPECT_NE(test::readFile(m_ctx.MGRFILE), before) << "the table was half rewritten";
  ASSERT_NE(open(2), nullptr);
  EXPECT_EQ(shownColumn(0), (QStringList{"C1", "C2", "C3", "C4", "C5", "C6"}));
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{2}));
  EXPECT_FALSE(std::filesystem::exists(journal));
  closeBrowser();
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);
}

// A read of the table that fails (an injected I/O error): the delete
// removes nothing and says why in its box, the file stays as it was; marks
// that cannot be read keep the window from opening, since a mark missed
// would be deleted with the others unseen.
namespace {
int g_failReadsFrom = 0;  // the nth read of the table from now on fails, and every later one
int g_reads = 0;
int failTableReads(dbf::test_hooks::FileOp op, const char* file) {
  if (op != dbf::test_hooks::FileOp::Read || std::string(file) != "table") return 0;
  return ++g_reads >= g_failReadsFrom ? EIO : 0;
}
void failTableReadsFrom(int nth) {
  g_reads = 0;
  g_failReadsFrom = nth;
  dbf::test_hooks::setFileHook(nth ? failTableReads : nullptr);
}
}  // namespace

TEST_F(BrowserTest, AReadThatFailsChangesNothingAndSaysSo) {
  makeManager(5000, {3, 4000});
  const QByteArray before = test::readFile(m_ctx.MGRFILE);
  ASSERT_NE(open(2), nullptr);
  selectRecord(5);
  failTableReadsFrom(1);  // the records past the first page
  m_kit.answerYes();
  key(Qt::Key_Delete);
  failTableReadsFrom(0);
  ASSERT_EQ(m_kit.boxes().size(), 2u);  // the question, then the error
  EXPECT_EQ(m_kit.boxes()[1].title, "Kovrin - Error");
  EXPECT_TRUE(m_kit.boxes()[1].text.contains("it holds its records as before"))
      << m_kit.boxes()[1].text.toStdString();
  EXPECT_TRUE(m_kit.boxes()[1].text.contains("Input/output error"))
      << m_kit.boxes()[1].text.toStdString();
  EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{3, 4000}));
  closeBrowser();
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);

  m_kit.clear();
  failTableReadsFrom(3);  // the header read twice, then the marks
  EXPECT_EQ(open(2), nullptr);
  failTableReadsFrom(0);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_TRUE(m_kit.boxes()[0].text.contains("The table cannot be opened."))
      << m_kit.boxes()[0].text.toStdString();
  EXPECT_TRUE(m_kit.boxes()[0].text.contains("Input/output error"))
      << m_kit.boxes()[0].text.toStdString();
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);
}

// An append the disk cannot take (a file size limit stands for the full
// disk): the box, no phantom row, the counter on the file's records; and a
// close that cannot write what is pending says so.
TEST_F(BrowserTest, AnAppendOnAFullDiskLeavesNoPhantomRow) {
  makeManager(3);
  const QByteArray before = test::readFile(m_ctx.MGRFILE);
  ASSERT_NE(open(2), nullptr);
  selectRecord(2);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, SIG_IGN);
  rlimit small{rlim_t(before.size()), old.rlim_max};
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  whenForm([](QDialog* w) {
    w->findChild<QLineEdit*>("RUFZEICHEN")->setText("D1NEW");
    w->accept();
  });
  key(Qt::Key_A, Qt::AltModifier);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - Error");
  EXPECT_EQ(browse()->browseModel()->rowCount(), 3);
  EXPECT_EQ(browse()->workArea().recCount(), 3u);
  EXPECT_EQ(browse()->workArea().recNo(), 2u);
  EXPECT_EQ(browse()->currentIndex().row(), 1);
  EXPECT_EQ(counter(), "  Record:     2 /     3");
  EXPECT_EQ(test::readFile(m_ctx.MGRFILE), before);

  // A change still pending when the window closes, which the disk cannot
  // take either.
  m_kit.clear();
  dbf::Table& t = browse()->workArea();
  t.goTo(3);
  ASSERT_TRUE(t.fieldPutRaw(2, "PENDING"));
  small.rlim_cur = rlim_t(before.size() - 20);
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  closeBrowser();
  setrlimit(RLIMIT_FSIZE, &old);
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].title, "Kovrin - Error");
  EXPECT_TRUE(m_kit.boxes()[0].text.startsWith("The table could not be closed properly:\r\n"))
      << m_kit.boxes()[0].text.toStdString();
}
#endif

// ---------------------------------------------------------------- numeric sort

// A header click on a numeric column sorts by value, as the index on a
// numeric key does: negative numbers first, a blank as 0.
TEST_F(BrowserTest, ANumericColumnSortsByValue) {
  std::string err;
  ASSERT_TRUE(dbf::create(fsPath(m_ctx.MGRFILE), {{"NAME", 'C', 4, 0}, {"VAL", 'N', 8, 2}}, &err));
  {
    dbf::Table t;
    ASSERT_TRUE(t.open(fsPath(m_ctx.MGRFILE), dbf::Share::Exclusive));
    for (const char* v : {"3", "-5", "", "0.5", "-10", "12"}) {
      t.append();
      t.fieldPut(1, std::string("R") + v);
      t.fieldPut(2, v);
    }
  }
  ASSERT_NE(open(2), nullptr);
  COLHCLICK(2);
  QApplication::processEvents();
  EXPECT_EQ(shownColumn(1), (QStringList{"-10.00", "-5.00", "", "0.50", "3.00", "12.00"}));
  COLHCLICK(2);
  QApplication::processEvents();
  EXPECT_EQ(shownColumn(1), (QStringList{"12.00", "3.00", "0.50", "", "-5.00", "-10.00"}));
  EXPECT_EQ(browse()->workArea().recNo(), 6u);
  EXPECT_EQ(counter(), "  Record:     6 /     6");
}

// An edit that changes the sort key: the row takes its place in the order
// at once and stays the highlighted and current record, so the next action
// works on it.
TEST_F(BrowserTest, AnEditedSortKeyTakesItsPlaceAndStaysCurrent) {
  struct Case {
    const char* what;
    bool form;  // the record form, else the cell
  };
  for (const Case& c : {Case{"cell", false}, Case{"record form", true}}) {
    SCOPED_TRACE(c.what);
    makeManager(9);
    ASSERT_NE(open(2), nullptr);
    COLHCLICK(1);  // A-Z
    QApplication::processEvents();
    ASSERT_EQ(shownColumn(0).first(), "C1");
    if (c.form) {
      whenForm([](QDialog* w) {
        w->findChild<QLineEdit*>("RUFZEICHEN")->setText("ZZ9ZZ");
        w->accept();
      });
      key(Qt::Key_Return);
    } else {
      editCell(0, 0, "ZZ9ZZ");
    }
    QApplication::processEvents();
    EXPECT_EQ(shownColumn(0),
              (QStringList{"C2", "C3", "C4", "C5", "C6", "C7", "C8", "C9", "ZZ9ZZ"}));
    EXPECT_EQ(browse()->currentIndex().row(), 8);
    EXPECT_EQ(browse()->workArea().recNo(), 1u);
    EXPECT_EQ(counter(), "  Record:     1 /     9");
    EXPECT_TRUE(
        browse()->viewport()->rect().intersects(browse()->visualRect(browse()->currentIndex())));
    // Space marks the record the user sees highlighted.
    whenForm([](QDialog* w) { w->reject(); });  // the Down after it on the last row
    key(Qt::Key_Space);
    QApplication::processEvents();
    EXPECT_EQ(cargo(), (std::vector<std::uint32_t>{1}));
    EXPECT_EQ(managerCalls().front(), "*ZZ9ZZ");
    closeBrowser();
  }
}

// ---------------------------------------------------------------- large tables

TEST_F(BrowserTest, LargeTablesAreReadPageByPageAndTheCounterKeepsSixDigits) {
  constexpr int kRecords = 123456;
  makeManager(kRecords, {kRecords});
  ASSERT_NE(open(2), nullptr);
  BrowseModel* m = browse()->browseModel();
  EXPECT_EQ(m->rowCount(), kRecords);
  EXPECT_EQ(browse()->aCargo(), QList<std::uint32_t>{kRecords});
  const int opened = m->pagesRead();
  EXPECT_LE(opened, 2) << "only the first page is read at opening";
  key(Qt::Key_End);
  EXPECT_EQ(browse()->workArea().recNo(), std::uint32_t(kRecords));
  EXPECT_EQ(counter(), "  Record: 123456 / 123456") << "six digits stay whole";
  EXPECT_LE(m->pagesRead() - opened, 3) << "the end is reached without reading the rows between";
  EXPECT_EQ(m->index(kRecords - 1, 0).data().toString(), "C123456");
  EXPECT_EQ(m->index(kRecords - 1, 0).data(Qt::BackgroundRole).value<QColor>(),
            QColor(255, 125, 125));
}

}  // namespace
}  // namespace kovrin
