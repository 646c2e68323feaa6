/*
 * Tests how the main window opens the browser. BrowseEntryTest points the application state at a
 * temporary folder and calls EDITDB with table numbers 1 to 3. EDITDB does not return until the
 * browse closes, so each check runs from a zero-delay timer that fires inside it and ends with
 * Escape. BrowserOverMainWindow builds on the shared main-window fixture and opens the browser
 * with a real click. From inside the browser's loop it checks which windows take clicks and keys
 * while the browser, the help window and the about box are up.
 */
#include "app/browse.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/appstate.h"
#include "browser/browser.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/mainform_fixture.h"

using namespace kovrin;

namespace {

// Each test gets a fresh language setup and application state with every path in its own temporary
// folder. The scripted kit records the kit calls, such as shell opens, so they can be checked.
class BrowseEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LANGINIT(LangStart{});
    resetAppState();
    ASSERT_TRUE(m_dir.isValid());
    AppState& a = app();
    a.APPDIR = m_dir.path();
    a.SQLFILE = m_dir.filePath("logbook.SQLite");
    a.MGRFILE = m_dir.filePath("mgr.dbf");
    a.DBFOFILE = m_dir.filePath("out.dbf");
    a.APPFONTNAME = QStringLiteral("DejaVu Serif");
    // A fractional size. The test expects a grid point size of 13, so the browse cuts the fraction
    // off rather than rounding it to 14.
    a.APPFONTSIZE = 13.7;
  }
  void TearDown() override {
    // Closes any browser a failed check left open and all open tables, then selects table number 1
    // again so the next test starts from the same selection.
    closeBrowser();
    dbf::closeAll();
    dbf::select(1);
    resetAppState();
  }
  // The first column's name shows which of the two files the browse opened; MANAGER is the second
  // column.
  static void makeTable(const QString& path, const std::string& firstField) {
    ASSERT_TRUE(dbf::create(fsPath(path), {{firstField, 'C', 10, 0}, {"MANAGER", 'C', 10, 0}}));
  }

  QTemporaryDir m_dir;
  kit::Scripted m_kit;
};

// The main window's EDITDB: the table by its number from the application
// state, the grid in the application font, and the sort state the window
// leaves back in the application state.
TEST_F(BrowseEntryTest, TakesPathsAndFontFromTheStateAndKeepsTheSortState) {
  makeTable(app().MGRFILE, "RUFZEICHEN");
  makeTable(app().DBFOFILE, "CALL");
  // Stale values, so the test can see EDITDB overwrite both with the sort state the browse leaves
  // behind.
  app().SRTCOL = 7;
  app().AHICON = {"stale"};
  struct Case {
    int which;
    QString title, firstHeader;
  };
  for (const Case& c : {Case{2, "Kovrin - " + app().MGRFILE, "RUFZEICHEN"},
                        Case{3, "Kovrin - " + app().DBFOFILE, "CALL"}}) {
    SCOPED_TRACE(c.which);
    bool seen = false;
    // The checks must run while the browse is up, which is inside EDITDB's own loop. Escape at the
    // end closes the browse and lets EDITDB return.
    QTimer::singleShot(0, [&] {
      TMyBrowse* b = currentBrowse();
      ASSERT_NE(b, nullptr);
      seen = true;
      EXPECT_EQ(b->window()->windowTitle(), c.title);
      EXPECT_EQ(b->headers().first(), c.firstHeader);
      EXPECT_EQ(b->font().family(), QFont("DejaVu Serif").family());
      EXPECT_EQ(b->font().pointSize(), 13);
      // Clicking column 2 sorts by it and writes an index file into APPDIR. After the browse
      // closes, the index is gone again.
      COLHCLICK(2);
      EXPECT_TRUE(QFile::exists(m_dir.filePath("kovrin.ntx"))) << "the index goes to APPDIR";
      QTest::keyClick(b, Qt::Key_Escape);
    });
    EXPECT_TRUE(EDITDB(c.which));
    EXPECT_TRUE(seen);
    EXPECT_EQ(app().SRTCOL, 2);
    EXPECT_FALSE(app().SRTDESC) << "the first click sorts ascending";
    EXPECT_EQ(app().AHICON, (QStringList{"HEAD_BL", "SORT_AZ"}));
    EXPECT_FALSE(QFile::exists(m_dir.filePath("kovrin.ntx")));
  }

  // Number 1 is the logbook. It is not browsed but handed once to the kit's shell open with
  // SQLFILE.
  EXPECT_TRUE(EDITDB(1));
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(m_kit.calls()[0].text, app().SQLFILE);
}

// The browser opened from the main window, with help, the about box and
// the mail reached from it. Clicks and keys go through the window system,
// where modality decides what takes input.
class BrowserOverMainWindow : public test::MainFormFixture {
 protected:
  // The current folder is changed because the help file is written there. The manager table is
  // created and its button enabled so that clicking it opens the browser.
  void SetUp() override {
    MainFormFixture::SetUp();
    ASSERT_TRUE(m_dir.isValid());
    m_cwd = QDir::currentPath();
    QDir::setCurrent(m_dir.path());  // where the help file is written
    showForm();
    app().APPDIR = m_dir.path();
    app().MGRFILE = m_dir.filePath("mgr.dbf");
    ASSERT_TRUE(
        dbf::create(fsPath(app().MGRFILE), {{"RUFZEICHEN", 'C', 10, 0}, {"MANAGER", 'C', 10, 0}}));
    ctl("bemgr")->setEnabled(true);
  }
  void TearDown() override {
    closeBrowser();
    dbf::closeAll();
    dbf::select(1);
    // Closes a help window left by a failed check and runs its events before the working folder is
    // restored.
    if (hForm()) hForm()->close();
    QApplication::processEvents();
    QDir::setCurrent(m_cwd);
    MainFormFixture::TearDown();
  }
  // Clicks through the window system at the widget's centre, mapped into its top-level window, so
  // modality decides whether the click lands. Then it runs the events the click caused.
  static void click(QWidget* w) {
    ASSERT_NE(w, nullptr);
    QWidget* top = w->window();
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, w->mapTo(top, w->rect().center()));
    QApplication::processEvents();
  }

  QTemporaryDir m_dir;
  QString m_cwd;
};

TEST_F(BrowserOverMainWindow, HelpAboutAndMailWorkFromTheOpenBrowser) {
  bool inside = false;
  QTimer::singleShot(0, [&] {
    inside = true;
    QWidget* bForm = kit::window("bForm");
    ASSERT_NE(bForm, nullptr);
    EXPECT_TRUE(bForm->isVisible());

    // While the browser is open, the main window must not take this click, so no help window may
    // appear.
    click(ctl("bhelp"));
    EXPECT_EQ(hForm(), nullptr) << "the main window took a click while the browser is open";

    QTest::keyClick(bForm->windowHandle(), Qt::Key_F1);
    QApplication::processEvents();
    QPointer<QWidget> help = hForm();
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    click(help->findChild<QPushButton*>("bhexit"));
    // The help window goes away through a deferred delete. Running those deletes makes the guarded
    // pointer null if the close worked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull()) << "a click on the help window's Close did nothing";

    // From the menu as well, and the help stays usable beside the browser.
    kit::object<QAction>("bForm", "cdbhelp")->trigger();
    QApplication::processEvents();
    help = hForm();
    EXPECT_EQ(QApplication::activeWindow(), help.data());
    ASSERT_NE(help, nullptr);
    QTest::keyClick(help->windowHandle(), Qt::Key_Escape);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(help.isNull()) << "Escape in the help window did nothing";

    // The about box, modal over both, closed by its button; the browser
    // has the focus again.
    bForm->activateWindow();
    QApplication::processEvents();
    ASSERT_EQ(QApplication::activeWindow(), bForm);
    bool aboutClosed = false;
    // The about box is modal and runs its own loop, so its checks run from a timer inside it.
    // CLOSEABOUT tidies up if the click on Close failed.
    QTimer::singleShot(0, [&] {
      QWidget* about = abForm();
      ASSERT_NE(about, nullptr);
      click(ctl("bhelp"));
      EXPECT_EQ(hForm(), nullptr) << "the main window took a click under the about box";
      click(about->findChild<QPushButton*>("babclose"));
      aboutClosed = !about->isVisible();
      if (abForm()) CLOSEABOUT();
    });
    kit::object<QAction>("bForm", "cdbabout")->trigger();
    EXPECT_TRUE(aboutClosed) << "a click on the about box's Close did nothing";
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeWindow(), bForm);

    m_kit.clear();
    kit::object<QAction>("bForm", "cdbmail")->trigger();
    ASSERT_EQ(m_kit.calls().size(), 1u);
    EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
    EXPECT_EQ(m_kit.calls()[0].text, feedbackMailLink());

    QTest::keyClick(bForm->windowHandle(), Qt::Key_Escape);
  });
  // The browser's loop runs inside this click, so the timer above does all its checks before the
  // click returns.
  click(ctl("bemgr"));  // the browser runs inside the click
  EXPECT_TRUE(inside);
  EXPECT_EQ(kit::window("bForm"), nullptr);
  // Once it is closed the main window takes input again.
  click(ctl("bhelp"));
  EXPECT_NE(hForm(), nullptr);
}

}  // namespace
