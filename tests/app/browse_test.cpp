#include "app/browse.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/appstate.h"
#include "browser/browser.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "i18n/lang.h"
#include "kit/kit.h"

using namespace kovrin;

namespace {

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
    a.APPFONTSIZE = 13.7;
  }
  void TearDown() override {
    closeBrowser();
    dbf::closeAll();
    dbf::select(1);
    resetAppState();
  }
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
    QTimer::singleShot(0, [&] {
      TMyBrowse* b = currentBrowse();
      ASSERT_NE(b, nullptr);
      seen = true;
      EXPECT_EQ(b->window()->windowTitle(), c.title);
      EXPECT_EQ(b->headers().first(), c.firstHeader);
      EXPECT_EQ(b->font().family(), QFont("DejaVu Serif").family());
      EXPECT_EQ(b->font().pointSize(), 13);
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

  EXPECT_TRUE(EDITDB(1));
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(m_kit.calls()[0].text, app().SQLFILE);
}

}  // namespace
