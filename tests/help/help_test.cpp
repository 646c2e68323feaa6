#include "help/help.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <cstdio>

#include "help/largehelp.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "platform/resmodule.h"
#include "support/testutil.h"

using namespace kovrin;

namespace {

// The bound of the steps below that hung or took minutes before: a hang
// detector, not a speed measurement (bench/help_bench measures the speed).
// The slowest of these steps takes some 10 s under AddressSanitizer with all
// cores busy; the slow readers took several minutes or never ended.
constexpr qint64 kHangMs = 60000;

QByteArray resourceBytes(const QString& path) {
  QFile f(path);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Each test runs in a fresh current folder, in English, with the font step
// counted and every box and shell open scripted.
class HelpWindow : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    static const bool filled = [] {
      LANGINIT(LangStart{});
      return true;
    }();
    (void)filled;
  }
  void SetUp() override {
    m_context.language = applyStartLanguage(1033);
    m_oldDir = QDir::currentPath();
    ASSERT_TRUE(m_dir.isValid());
    QDir::setCurrent(m_dir.path());
    m_context.appDir = QDir::toNativeSeparators(m_dir.path());
    HelpServices s;
    s.context = [this] { return m_context; };
    s.reapplyAppFont = [this] { ++m_fontSteps; };
    setHelpServices(s);
  }
  void TearDown() override {
    if (QWidget* w = hForm()) {
      w->close();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    setHelpServices({});
    QDir::setCurrent(m_oldDir);
    applyStartLanguage(1033);
  }

  QTemporaryDir m_dir;
  QString m_oldDir;
  kit::Scripted m_kit;
  int m_fontSteps = 0;
  HelpContext m_context;
};

}  // namespace

TEST_F(HelpWindow, WritesTheHelpFileOncePerLanguageFromItsResource) {
  struct Case {
    int layout;
    const char* file;
    const char* resource;
    const char* title;
  };
  const Case cases[] = {{1033, "Kovrin-Help.rtf", ":/RCDATA/1001", "Kovrin - Help"},
                        {1031, "Kovrin-Hilfe.rtf", ":/RCDATA/1002", "Kovrin - Hilfe"}};
  for (const Case& c : cases) {
    m_context.language = applyStartLanguage(c.layout);
    EXPECT_EQ(helpFileName(), c.file);
    SHOWHELP();
    ASSERT_NE(hForm(), nullptr) << c.file;
    // The whole resource, its final zero byte included.
    const QByteArray written = test::readFile(c.file);
    EXPECT_EQ(written, resourceBytes(c.resource)) << c.file;
    EXPECT_TRUE(written.endsWith('\0'));
    EXPECT_EQ(hForm()->windowTitle(), c.title);
    CLOSEHELP();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hForm(), nullptr);
  }
  EXPECT_TRUE(m_kit.boxes().empty());
  EXPECT_EQ(QDir(".").entryList(QDir::Files).size(), 2);
}

TEST_F(HelpWindow, AnEditedHelpFileIsShownAndNeverRewritten) {
  const QByteArray edited = "{\\rtf1\\ansi {\\b My own} notes: D:\\\\Logs\\\\\\par second}";
  ASSERT_TRUE(test::writeFile("Kovrin-Help.rtf", edited));
  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->toPlainText(), "My own notes: D:\\Logs\\\nsecond");
  CLOSEHELP();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  SHOWHELP();
  EXPECT_EQ(test::readFile("Kovrin-Help.rtf"), edited);
  // The other language has a file of its own.
  EXPECT_FALSE(QFileInfo::exists("Kovrin-Hilfe.rtf"));
}

// A large help file of the user's shows whole without freezing the window.
// Read in quadratic time, 80,000 runs took 268 s (the link some 25 s, too
// close to its time under AddressSanitizer for any bound to tell apart: its
// speed is the bench's long_link).
TEST_F(HelpWindow, ALargeHelpFileShowsQuickly) {
  const std::string header = "{\\rtf1\\ansi\\ansicpg1252\\deff0{\\fonttbl{\\f0 Arial;}}\\fs20 ";
  // 80,000 runs of alternating bold and regular text in one paragraph: 1.28 MB.
  std::string runs = header;
  for (int i = 0; i < 80000; ++i) {
    char run[17];
    std::snprintf(run, sizeof run, "%sw%010d ", i % 2 ? "\\b0 " : "\\b1 ", i);
    runs += run;
  }
  runs += "}";
  // One hyperlink field: a target of 1.5 MB, and 1.5 MB of result text.
  const std::size_t n = 1500000;
  std::string link = header + "{\\field{\\*\\fldinst HYPERLINK \"https://example.org/";
  link += std::string(n, 'a') + "\"}{\\fldrslt ";
  for (std::size_t i = 0; i < n; ++i) link += i % 7 == 6 ? ' ' : char('a' + i % 26);
  link += "}}}";
  struct Case {
    const char* name;
    const std::string& rtf;
    qsizetype characters;
  };
  const Case cases[] = {{"runsInOneParagraph", runs, 80000 * 12}, {"longLink", link, qsizetype(n)}};
  for (const Case& c : cases) {
    ASSERT_TRUE(test::writeFile("Kovrin-Help.rtf", QByteArray::fromStdString(c.rtf)));
    QElapsedTimer timer;
    timer.start();
    SHOWHELP();
    ASSERT_NE(hForm(), nullptr) << c.name;
    hForm()->repaint();
    QCoreApplication::processEvents();
    EXPECT_LT(timer.elapsed(), kHangMs) << c.name;
    auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
    EXPECT_EQ(box->document()->blockCount(), 1) << c.name;
    EXPECT_EQ(box->document()->characterCount(), c.characters + 1) << c.name;
    if (c.rtf == link) {
      const QTextCharFormat f = box->document()->begin().begin().fragment().charFormat();
      EXPECT_TRUE(f.isAnchor());
      EXPECT_EQ(f.anchorHref().size(), qsizetype(n) + 20);
    }
    CLOSEHELP();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// The window opens on the first line, with the cursor before it, whatever
// the length of the help.
TEST_F(HelpWindow, TheHelpOpensAtItsBeginning) {
  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  QCoreApplication::processEvents();
  auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
  ASSERT_GT(box->verticalScrollBar()->maximum(), 0);  // longer than the box
  EXPECT_EQ(box->verticalScrollBar()->value(), 0);
  EXPECT_EQ(box->horizontalScrollBar()->value(), 0);
  EXPECT_EQ(box->textCursor().position(), 0);
}

TEST_F(HelpWindow, TheFileFollowsTheCurrentFolder) {
  // A save dialog moves the current folder; the help file goes there.
  QTemporaryDir other;
  QDir::setCurrent(other.path());
  SHOWHELP();
  EXPECT_TRUE(QFileInfo::exists(other.filePath("Kovrin-Help.rtf")));
  EXPECT_FALSE(QFileInfo::exists(m_dir.filePath("Kovrin-Help.rtf")));
}

TEST_F(HelpWindow, NoFileNoWindowButTheBox) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  const Case cases[] = {
    // The current folder is gone: nothing can be created in it.
    {"folderGone",
     [] {
       QDir gone(QDir::tempPath() + "/kovrin-gone-" +
                 QString::number(QCoreApplication::applicationPid()));
       gone.mkpath(".");
       QDir::setCurrent(gone.path());
       gone.removeRecursively();
     }},
    // Something of the help file's name that cannot be read as a file.
    {"notAFile", [] { QDir().mkdir("Kovrin-Help.rtf"); }},
  // A named pipe of that name: reading it would wait for a writer.
#if !defined(_WIN32)
    {"namedPipe",
     [] {
       QDir().rmdir("Kovrin-Help.rtf");
       ASSERT_EQ(mkfifo("Kovrin-Help.rtf", 0600), 0);
     }},
#endif
  };
  for (const Case& c : cases) {
    QDir::setCurrent(m_dir.path());
    m_kit.clear();
    c.prepare();
    SHOWHELP();
    EXPECT_EQ(hForm(), nullptr) << c.name;
    const auto boxes = m_kit.boxes();
    ASSERT_EQ(boxes.size(), 1u) << c.name;
    EXPECT_EQ(boxes[0].icon, kit::Icon::Stop);
    EXPECT_EQ(boxes[0].title, "Kovrin - Error");
    EXPECT_EQ(boxes[0].text, lang().GetLangVar("nohelpfile"));
  }
}

TEST_F(HelpWindow, OneWindowNotModalWithItsControls) {
  m_context.screenWidth = 1366;
  m_context.screenHeight = 745;
  m_context.screenCorr = 841.0 / 745;
  SHOWHELP();
  QWidget* first = hForm();
  ASSERT_NE(first, nullptr);
  SHOWHELP();
  EXPECT_EQ(hForm(), first);
  // Brought back from the task bar; a maximized window stays maximized.
  first->showMinimized();
  SHOWHELP();
  EXPECT_FALSE(first->isMinimized());
  first->showMaximized();
  SHOWHELP();
  EXPECT_TRUE(first->isMaximized());
  first->showNormal();
  QCoreApplication::processEvents();
  int forms = 0;
  for (QWidget* w : QApplication::topLevelWidgets())
    if (w->objectName() == "hForm" && !w->isHidden()) ++forms;
  EXPECT_EQ(forms, 1);
  EXPECT_FALSE(first->isModal());
  EXPECT_EQ(first->parentWidget(), nullptr);
  EXPECT_EQ(first->frameGeometry().width(), int(1366 * 841.0 / 745 * 0.47));
  EXPECT_EQ(first->frameGeometry().height(), int(745 * 0.6));

  auto* box = first->findChild<QTextBrowser*>("bxhelp");
  auto* pdf = first->findChild<QPushButton*>("bhpdf");
  auto* exit = first->findChild<QPushButton*>("bhexit");
  ASSERT_TRUE(box && pdf && exit);
  EXPECT_TRUE(box->isReadOnly());
  EXPECT_TRUE(box->toPlainText().startsWith("Help for Kovrin\n"));
  EXPECT_EQ(pdf->text(), "PDF");
  EXPECT_EQ(pdf->toolTip(), "Export the help as PDF-File.");
  EXPECT_EQ(exit->text(), "Close");
  EXPECT_EQ(exit->toolTip(), "Close the help.");
  EXPECT_EQ(first->focusWidget(), box);
}

TEST_F(HelpWindow, ResizingPlacesTheControls) {
  SHOWHELP();
  QWidget* f = hForm();
  ASSERT_NE(f, nullptr);
  auto* box = f->findChild<QWidget*>("bxhelp");
  auto* pdf = f->findChild<QWidget*>("bhpdf");
  auto* exit = f->findChild<QWidget*>("bhexit");
  const QSize sizes[] = {{800, 600}, {560, 500}, {301, 220}, {1200, 900}};
  for (const QSize& s : sizes) {
    f->resize(s);
    QCoreApplication::processEvents();
    const int W = f->frameGeometry().width();
    const int H = f->frameGeometry().height();
    EXPECT_EQ(pdf->geometry(), QRect(W / 2 - 60, H - 80, 100, 25)) << W << "x" << H;
    EXPECT_EQ(exit->geometry(), QRect(W - 140, H - 80, 100, 25)) << W << "x" << H;
    EXPECT_EQ(box->geometry(), QRect(10, 10, W - 40, H - 100)) << W << "x" << H;
  }
}

TEST_F(HelpWindow, EveryWayOfClosingRunsTheFontStep) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> close;
  };
  const Case cases[] = {
      {"closeButton", [](QWidget* f) { f->findChild<QPushButton*>("bhexit")->click(); }},
      {"escape",
       [](QWidget* f) { QTest::keyClick(f->findChild<QWidget*>("bxhelp"), Qt::Key_Escape); }},
      {"closeBox", [](QWidget* f) { f->close(); }},
      {"CLOSEHELP", [](QWidget*) { CLOSEHELP(); }},
  };
  for (const Case& c : cases) {
    SHOWHELP();
    QWidget* f = hForm();
    ASSERT_NE(f, nullptr) << c.name;
    f->activateWindow();
    QApplication::setActiveWindow(f);
    f->findChild<QWidget*>("bxhelp")->setFocus();
    m_fontSteps = 0;
    c.close(f);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(hForm(), nullptr) << c.name;
    EXPECT_EQ(m_fontSteps, 1) << c.name;
  }
  // Closed already: only the font step.
  m_fontSteps = 0;
  CLOSEHELP();
  EXPECT_EQ(m_fontSteps, 1);
}

TEST_F(HelpWindow, ThePdfButtonPrintsWhatTheBoxShowsAndOpensIt) {
  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  hForm()->findChild<QPushButton*>("bhpdf")->click();
  const QString pdf = QDir::toNativeSeparators(m_dir.filePath("Kovrin-Help.pdf"));
  ASSERT_TRUE(QFileInfo::exists(pdf));
  EXPECT_TRUE(test::readFile(pdf).startsWith("%PDF-"));
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(m_kit.calls()[0].text, pdf);
}

TEST_F(HelpWindow, AHelpLinkOpensThroughTheKit) {
  SHOWHELP();
  auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
  emit box->anchorClicked(QUrl("https://www.example.org/kovrin/"));
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].text, "https://www.example.org/kovrin/");
}

// The result codes of writing a resource into a file.
TEST_F(HelpWindow, ResourceToFileResults) {
  const qsizetype en = resourceBytes(":/RCDATA/1001").size();
  const qsizetype de = resourceBytes(":/RCDATA/1002").size();
  ASSERT_GT(en, 1000);
  ASSERT_GT(de, 1000);
  const qsizetype probe = resourceBytes(":/TESTTYPE/probe").size();
  ASSERT_GT(probe, 0);
  struct Case {
    const char* name;
    QVariant resource;
    QString file;
    QString type;
    qsizetype result;
    bool fileAfter;
  };
  const Case cases[] = {
      {"english", 1001, "a.rtf", "", en, true},
      {"german", 1002, "b.rtf", "", de, true},
      {"byName", QString("1001"), "c.rtf", "", en, true},
      {"low16Bits", 1001 + 65536, "d.rtf", "", en, true},
      {"explicitType", QString("probe"), "e.bin", "TESTTYPE", probe, true},
      {"noSuchId", 4711, "f.rtf", "", -1, false},
      {"noSuchName", QString("help"), "g.rtf", "", -1, false},
      {"noSuchType", 1001, "h.rtf", "ICON", -1, false},
      {"emptyNameIsNumberZero", QString(), "i.rtf", "", -1, false},
      {"aFolderCannotBeLoaded", QString("folder"), "j.rtf", "TESTTYPE", -2, false},
      {"fileCannotBeCreated", 1001, "missing/folder/k.rtf", "", -4, false},
      {"shortWrite", 1001, "/dev/full", "", -5, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RCDATATOFILE(c.resource, c.file, c.type), c.result) << c.name;
    EXPECT_EQ(QFileInfo::exists(c.file), c.fileAfter) << c.name;
  }
  EXPECT_EQ(test::readFile("a.rtf"), resourceBytes(":/RCDATA/1001"));
  // An existing file is replaced.
  ASSERT_TRUE(test::writeFile("a.rtf", QByteArray(100000, 'x')));
  EXPECT_EQ(RCDATATOFILE(1002, "a.rtf"), de);
  EXPECT_EQ(test::readFile("a.rtf"), resourceBytes(":/RCDATA/1002"));
}

// The help documents come from the current resource module: a resource
// library made in the build, then the program's own again after the reset.
TEST_F(HelpWindow, TheHelpComesFromTheCurrentResourceModule) {
  const auto reset = qScopeGuard([] { resetResourceModule(); });
  const QByteArray libraryHelp = test::readFile(PLATFORM_DATA_DIR "/library-a.rtf");
  ASSERT_FALSE(libraryHelp.isEmpty());
  ASSERT_NE(setResourceModule(QStringLiteral(RESOURCES_A)), programResourceModule());

  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  EXPECT_EQ(test::readFile("Kovrin-Help.rtf"), libraryHelp);
  const auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
  EXPECT_EQ(box->toPlainText(), "Help from resource library A.");
  CLOSEHELP();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The library has no German help: no file, and the box says so.
  m_context.language = applyStartLanguage(1031);
  SHOWHELP();
  EXPECT_EQ(hForm(), nullptr);
  EXPECT_FALSE(QFileInfo::exists("Kovrin-Hilfe.rtf"));
  ASSERT_EQ(m_kit.boxes().size(), 1u);
  EXPECT_EQ(m_kit.boxes()[0].text, lang().GetLangVar("nohelpfile"));

  resetResourceModule();
  EXPECT_EQ(RCDATATOFILE(1001, "own.rtf"), resourceBytes(":/RCDATA/1001").size());
  EXPECT_EQ(test::readFile("own.rtf"), resourceBytes(":/RCDATA/1001"));
}

// Resource files that are too short or point past their end are refused;
// the help still comes from the program itself.
TEST_F(HelpWindow, RefusedResourceFilesLeaveTheProgramsHelp) {
  const auto reset = qScopeGuard([] { resetResourceModule(); });
  const QByteArray header("qres\0\0\0\1", 8);
  const QByteArray far = header + QByteArray::fromHex("7ffffff07ffffff07ffffff0");
  for (const QByteArray& bytes : {header, header + QByteArray(11, '\0'), far}) {
    ASSERT_TRUE(test::writeFile("bad.rcc", bytes));
    EXPECT_EQ(loadResourceLibrary("bad.rcc"), 0u);
    EXPECT_EQ(setResourceModule(QStringLiteral("bad.rcc")), programResourceModule());
  }
  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  EXPECT_EQ(test::readFile("Kovrin-Help.rtf"), resourceBytes(":/RCDATA/1001"));
  EXPECT_TRUE(
      hForm()->findChild<QTextBrowser*>("bxhelp")->toPlainText().startsWith("Help for Kovrin\n"));
}

namespace {

using test::alternatingRuns;
using test::longLine;
using test::manyFonts;
using test::plainLines;
using test::repeated;

}  // namespace

// Help files that Qt's text box cannot lay out in reasonable time whole open
// at once, showing their beginning, and scroll to their end. Each froze the
// program: the tall ones in the layout once the document passed some 2^23
// pixels, the font table in Qt's comparison of every new format with all
// earlier ones, one paragraph of many runs or one long line in the layout of
// each run and character (4,000,000 runs: 14 s and more).
TEST_F(HelpWindow, NoHelpFileFreezesTheWindow) {
  struct Case {
    const char* name;
    std::string bytes;
    const char* begins;
    // What the box holds of a file it shows as far as its runs and
    // characters go; 0: not counted.
    qsizetype runs = 0;
    qsizetype characters = 0;
  };
  const Case cases[] = {
      {"tall", "{\\rtf1\\fs1000 " + repeated("x\\par ", 11500) + "}", "x\nx\n"},
      {"emptyParagraphs", "{\\rtf1 a" + repeated("\\par ", 500000) + "}", "a\n\n\n"},
      {"plainLines", plainLines(500000), "line 0\nline 1\n"},
      {"lineBreaks", "{\\rtf1 " + repeated("x\\line ", 500000) + "}", "x\nx\n"},
      {"fonts", manyFonts(20000), "wwww"},
      {"manyRuns", alternatingRuns(4000000), "xyxy", 131072, 131072},
      {"longLine", longLine(10000000), "word word ", 1, 2097152},
      {"plainLongLine", repeated("word ", 2000000), "word word ", 1, 2097152},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(test::writeFile("Kovrin-Help.rtf", QByteArray::fromStdString(c.bytes)));
    QElapsedTimer timer;
    timer.start();
    SHOWHELP();
    ASSERT_NE(hForm(), nullptr);
    hForm()->repaint();
    QCoreApplication::processEvents();
    auto* box = hForm()->findChild<QTextBrowser*>("bxhelp");
    EXPECT_TRUE(box->toPlainText().startsWith(QString::fromUtf8(c.begins)));
    if (c.runs > 0) {
      const QTextDocument* doc = box->document();
      EXPECT_EQ(doc->blockCount(), 1);
      EXPECT_EQ(doc->characterCount(), c.characters + 1);
      // Bold and regular by turns, as in the file.
      qsizetype runs = 0, bold = 0;
      for (auto it = doc->begin().begin(); !it.atEnd(); ++it, ++runs)
        bold += it.fragment().charFormat().fontWeight() == QFont::Bold ? 1 : 0;
      EXPECT_EQ(runs, c.runs);
      EXPECT_EQ(bold, c.runs / 2);
    }
    // To the end: the tall ones down, the one line of fonts to the right.
    EXPECT_GT(box->verticalScrollBar()->maximum() + box->horizontalScrollBar()->maximum(), 0);
    for (QScrollBar* bar : {box->verticalScrollBar(), box->horizontalScrollBar()})
      bar->setValue(bar->maximum());
    box->repaint();
    QCoreApplication::processEvents();
    EXPECT_LT(timer.elapsed(), kHangMs);
    CLOSEHELP();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
}

// A font table of 120,000 families reaches the document in linear time
// (quadratic time took 26 to 69 s for 36,000, so these would take several
// minutes): the first 64 families that the system lacks by their names, the
// others in the document's font, as Qt would look for a substitute of each.
TEST(RtfDocument, ALargeFontTableTakesLinearTime) {
  QElapsedTimer timer;
  timer.start();
  const auto doc = rtfToDocument(QByteArray::fromStdString(manyFonts(120000)));
  EXPECT_LT(timer.elapsed(), kHangMs);
  EXPECT_EQ(doc->characterCount(), 120001);
  for (const int at : {0, 1, 63, 64, 119999}) {
    QTextCursor c(doc.get());
    c.setPosition(at + 1);
    const QStringList families = c.charFormat().fontFamilies().toStringList();
    EXPECT_EQ(families, at < 64 ? QStringList{"Font" + QString::number(at)} : QStringList()) << at;
  }
}

// A Cyrillic help file of the user's shows its letters.
TEST_F(HelpWindow, ACyrillicHelpFileShowsItsLetters) {
  ASSERT_TRUE(
      test::writeFile("Kovrin-Help.rtf",
                      "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204 Arial;}}"
                      "\\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}"));
  SHOWHELP();
  ASSERT_NE(hForm(), nullptr);
  EXPECT_EQ(hForm()->findChild<QTextBrowser*>("bxhelp")->toPlainText(), "Привет");
}
