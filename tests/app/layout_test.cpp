/*
 * Checks where the main form places its controls as fractions of the outer window size, truncating
 * to whole pixels. It also checks that the window is raised to at least 460x350 and that the font
 * size follows the window height times SCRCORR, clamped to 6..48 points. Further tests cover the
 * uniform application font with only bexit bold, the fonts of the meter and menu, and the status
 * bar along the bottom edge. The last two tests call SETFONT directly and check what it stores and
 * which widgets it reaches.
 */
#include "app/layout.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFontDatabase>
#include <QLabel>
#include <QMenu>
#include <QStatusBar>

#include "app/appstate.h"
#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/mainform_fixture.h"

using namespace kovrin;

namespace {

class Layout : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    // The screen size sets SCRCORR, which scales the font size and with it the autosized label
    // widths.
    setScreen(1920, 841, 1.0);
    m_form = showForm();
  }

  void sizeTo(int outerWidth, int outerHeight) {
    setWindowSize(m_form, outerWidth, outerHeight);
    // Runs the layout explicitly after the resize, so the checks see its result.
    MFORMRESIZE();
  }

  MainForm* m_form = nullptr;
};

struct Placed {
  const char* name;
  // Fields set to -1 are skipped for labels, whose size follows their text and font.
  int x, y, width, height;  // -1: not checked (autosized)
};

void expectPlaced(QWidget* form, const std::vector<Placed>& table, const char* size) {
  for (const Placed& p : table) {
    QWidget* c = form->findChild<QWidget*>(p.name);
    ASSERT_NE(c, nullptr) << p.name;
    const QRect g = c->geometry();
    EXPECT_EQ(g.x(), p.x) << size << ' ' << p.name;
    EXPECT_EQ(g.y(), p.y) << size << ' ' << p.name;
    if (p.width >= 0) {
      EXPECT_EQ(g.width(), p.width) << size << ' ' << p.name;
    }
    if (p.height >= 0) {
      EXPECT_EQ(g.height(), p.height) << size << ' ' << p.name;
    }
  }
}

}  // namespace

// Worked at 700x480: lsql x 21 = int(0.03*700), tsql x 126 = int(0.18*700), tsql width 350 =
// 0.5*700, tbres width 630 = 0.9*700, height 163 = int(0.34*480), brun y 369 = int(0.77*480).
TEST_F(Layout, ControlsSitAtTheirFractionsOfTheWindow) {
  sizeTo(700, 480);
  ASSERT_EQ(windowBounds(m_form).size(), QSize(700, 480));
  expectPlaced(
      m_form,
      {{"lsql", 21, 19, -1, -1},      {"tsql", 126, 14, 350, 33},   {"bsql", 482, 14, 84, 33},
       {"besql", 574, 14, 84, 33},    {"lmgr", 21, 62, -1, -1},     {"tmgr", 126, 57, 350, 33},
       {"bmgr", 482, 57, 84, 33},     {"bemgr", 574, 57, 84, 33},   {"lout", 21, 105, -1, -1},
       {"tout", 126, 100, 350, 33},   {"bout", 482, 100, 84, 33},   {"beout", 574, 100, 84, 33},
       {"brun", 21, 369, 84, 33},     {"bhelp", 448, 369, 84, 33},  {"bexit", 567, 369, 84, 33},
       {"pbproc", 126, 369, 294, 33}, {"ldfrom", 21, 153, -1, -1},  {"ldto", 266, 153, -1, -1},
       {"tbres", 21, 192, 630, 163},  {"cblotw", 482, 148, 84, 33}, {"cbeqsl", 574, 148, 84, 33}},
      "700x480");

  // Worked at 920x640: ldto x 349 = int(0.38*920), truncated from 349.6. tsql x 165 is truncated
  // from 165.6.
  sizeTo(920, 640);
  expectPlaced(m_form,
               {{"lsql", 27, 25, -1, -1},
                {"tsql", 165, 19, 460, 44},
                {"bsql", 634, 19, 110, 44},
                {"besql", 754, 19, 110, 44},
                {"tmgr", 165, 76, 460, 44},
                {"bemgr", 754, 76, 110, 44},
                {"lout", 27, 140, -1, -1},
                {"tout", 165, 134, 460, 44},
                {"brun", 27, 492, 110, 44},
                {"bhelp", 588, 492, 110, 44},
                {"bexit", 745, 492, 110, 44},
                {"pbproc", 165, 492, 386, 44},
                {"ldfrom", 27, 204, -1, -1},
                {"ldto", 349, 204, -1, -1},
                {"tbres", 27, 256, 828, 217},
                {"cblotw", 634, 198, 110, 44},
                {"cbeqsl", 754, 198, 110, 44}},
               "920x640");
}

TEST_F(Layout, DatePickersKeepTheirSizeAndFollowTheirLabels) {
  for (const QSize& outer : {QSize(700, 480), QSize(920, 640), QSize(1400, 900)}) {
    sizeTo(outer.width(), outer.height());
    // The first layout changes the font; only a second pass sees the labels' new widths, and it
    // places each picker at its column plus the label width plus 10.
    MFORMRESIZE();  // the second run places the pickers by the labels' widths in the new font
    const double W = outer.width(), H = outer.height();
    for (const auto& [picker, label, col] :
         {std::tuple{"dpfrom", "ldfrom", 0.03 * W}, std::tuple{"dpto", "ldto", 0.38 * W}}) {
      const QRect g = ctl(picker)->geometry();
      EXPECT_EQ(g.size(), QSize(120, 24)) << picker;
      // At 480, int(0.31*480) = 148, the same y as cblotw.
      EXPECT_EQ(g.y(), int(0.31 * H)) << picker;
      EXPECT_EQ(g.x(), int(col + ctl(label)->width() + 10)) << picker;
    }
  }
}

TEST_F(Layout, TooSmallWindowIsRaisedToTheMinimum) {
  // Width and height are raised to the minimum independently; a size at the minimum stays
  // unchanged.
  const struct {
    QSize asked, got;
  } cases[] = {{{400, 300}, {460, 350}},
               {{300, 600}, {460, 600}},
               {{800, 200}, {800, 350}},
               {{460, 350}, {460, 350}}};
  for (const auto& c : cases) {
    // The window's own size event runs the layout, as a drag would.
    setWindowSize(m_form, c.asked.width(), c.asked.height());
    EXPECT_EQ(windowBounds(m_form).size(), c.got) << c.asked.width() << 'x' << c.asked.height();
  }
  setWindowSize(m_form, 400, 300);
  // At the minimum 460x350: tsql x 82 = int(0.18*460), width 230, height 24 = int(0.07*350); brun
  // y 269 = int(0.77*350).
  expectPlaced(m_form, {{"tsql", 82, 10, 230, 24}, {"brun", 13, 269, 55, 24}}, "460x350");
}

TEST_F(Layout, FontSizeFollowsTheWindowHeightAndTheScreen) {
  sizeTo(700, 480);
  // 480 x 0.0249 = 11.952 with SCRCORR at 1.0 on the 841-pixel screen; the widgets get the
  // truncated 11.
  EXPECT_NEAR(app().APPFONTSIZE, 11.952, 1e-9);
  EXPECT_EQ(ctl("tsql")->font().pointSize(), 11);

  app().SCRCORR = 841.0 / 2000;  // a taller screen
  sizeTo(460, 350);              // 350 x 0.0249 x 0.4205 is about 3.66
  // The computed 3.66 is below the floor, so the stored size becomes 6.
  EXPECT_EQ(app().APPFONTSIZE, 6);
  EXPECT_EQ(ctl("tsql")->font().pointSize(), 6);
}

TEST_F(Layout, OnlyTheExitButtonIsBold) {
  // The foreign font on bsql must be replaced by the layout, family, size and weight alike.
  m_form->findChild<QWidget*>("bsql")->setFont(QFont("Serif", 30, QFont::Bold));
  sizeTo(700, 480);
  for (const char* name :
       {"brun",   "bhelp", "StatusBar", "lsql",  "tsql",   "bsql",   "besql", "lmgr",
        "tmgr",   "bmgr",  "bemgr",     "lout",  "tout",   "bout",   "beout", "ldfrom",
        "dpfrom", "ldto",  "dpto",      "tbres", "cblotw", "cbeqsl", "bexit"}) {
    const QFont f = ctl(name)->font();
    EXPECT_EQ(f.bold(), qstrcmp(name, "bexit") == 0) << name;
    EXPECT_EQ(f.family(), app().APPFONTNAME) << name;
    EXPECT_EQ(f.pointSize(), 11) << name;
  }
}

TEST_F(Layout, ProgressMeterAndMenuKeepTheirFonts) {
  const int meterBefore = ctl("pbproc")->font().pointSize();
  const int menuBefore = m_form->contextMenu()->font().pointSize();
  // 960 x 0.0249 is about 23.9, well above the start size, so a font change reaching the meter or
  // menu would show.
  sizeTo(1400, 960);  // a font well above the start size
  QApplication::processEvents();
  ASSERT_GT(int(app().APPFONTSIZE), 20);
  EXPECT_EQ(ctl("pbproc")->font().pointSize(), meterBefore);
  EXPECT_EQ(m_form->contextMenu()->font().pointSize(), menuBefore);
}

TEST_F(Layout, StatusBarRunsAlongTheBottom) {
  for (const QSize& outer : {QSize(700, 480), QSize(920, 640)}) {
    sizeTo(outer.width(), outer.height());
    auto* bar = m_form->findChild<QStatusBar*>("StatusBar");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->geometry().left(), 0);
    EXPECT_EQ(bar->geometry().width(), m_form->width());
    // QRect::bottom() is the last row, so height minus 1 means the bar touches the window's lower
    // edge.
    EXPECT_EQ(bar->geometry().bottom(), m_form->height() - 1);
    EXPECT_GT(bar->geometry().top(), ctl("brun")->geometry().bottom());
  }
}

// 60 is clamped to 48 and 5.5 raised to 6, while 9.87 is stored as given but applied as 9 points.
// An empty name falls back to the message font family of the system font.
TEST(SetFont, ClampsTheSizeAndFallsBackToTheSystemFont) {
  const QString system =
      messageFontFamily(QFontDatabase::systemFont(QFontDatabase::GeneralFont).family());
  const struct {
    const char* name;
    double size;
    QString family;
    double stored;
    int points;
  } cases[] = {{"", 60, system, 48, 48},
               {"DejaVu Serif", 5.5, "DejaVu Serif", 6, 6},
               {"DejaVu Sans", 9.87, "DejaVu Sans", 9.87, 9},
               {"", 10, system, 10, 10}};
  for (const auto& c : cases) {
    SETFONT(QString::fromLatin1(c.name), c.size);
    EXPECT_EQ(app().APPFONTNAME, c.family) << c.name << ' ' << c.size;
    EXPECT_DOUBLE_EQ(app().APPFONTSIZE, c.stored) << c.name << ' ' << c.size;
    EXPECT_EQ(QApplication::font().family(), c.family) << c.name << ' ' << c.size;
    EXPECT_EQ(QApplication::font().pointSize(), c.points) << c.name << ' ' << c.size;
  }
}

TEST(SetFont, ReachesOnlyWindowsDefinedAfterwards) {
  SETFONT(QString(), 10);
  QWidget before;
  auto* childBefore = new QLabel("x", &before);
  SETFONT(QString(), 20);
  // Even after the posted events are handled, the window made earlier keeps 10 points and only the
  // new one gets 20.
  QApplication::processEvents();  // the new default reaches widgets through posted events
  QWidget after;
  EXPECT_EQ(before.font().pointSize(), 10);
  EXPECT_EQ(childBefore->font().pointSize(), 10);
  EXPECT_EQ(after.font().pointSize(), 20);
  // Restores 10 points so later tests start from the same default.
  SETFONT(QString(), 10);
}
