// The main window's texts stay readable at every common screen size: no
// text is covered by its neighbour or cut off by its own control.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QFontInfo>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>

#include "app/appstate.h"
#include "app/browse.h"
#include "app/langswitch.h"
#include "app/layout.h"
#include "app/mainproc.h"
#include "app/mform.h"
#include "app/status.h"
#include "browser/browser.h"
#include "common/fspath.h"
#include "dbf/dbf.h"
#include "support/mainform_fixture.h"
#include "support/qttest.h"

using namespace kovrin;

// Readable messages for QString comparisons.

namespace {

struct Screen {
  int width, height;
};
const Screen kScreens[] = {{1280, 720},  {1280, 800},  {1280, 1024}, {1366, 768},
                           {1920, 1080}, {2560, 1440}, {3840, 2160}};
// The desktop's bars take from the screen's height: none (a bare X server)
// or a Windows task bar.
const int kBars[] = {0, 40};

enum class Size { Start, Minimum, Wide };
const char* sizeName(Size s) {
  return s == Size::Start ? "start" : s == Size::Minimum ? "minimum" : "wide";
}

QRect rectIn(QWidget* c, QWidget* form) {
  return QRect(c->mapTo(form, QPoint(0, 0)), c->size());
}

// The room that a button or check box gives its text, as its style draws it.
QRect textRoom(QAbstractButton* b) {
  QStyleOptionButton opt;
  opt.initFrom(b);
  opt.text = b->text();
  const bool check = qobject_cast<QCheckBox*>(b) != nullptr;
  return b->style()->subElementRect(
      check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &opt, b);
}

class Readable : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    m_form = showForm();
  }

  // As start-up measures the screen, then the window at one of its sizes.
  void layOut(const Screen& s, int bar, Size size) {
    measureScreen(QRect(0, 0, s.width, s.height - bar));
    const AppState& a = app();
    QSize outer = mainWindowStartBounds(a.SCRWIDTH, a.SCRHEIGHT, a.SCRCORR).size();
    if (size == Size::Minimum) outer = QSize(MinFormWidth, MinFormHeight);
    if (size == Size::Wide) outer.setWidth(s.width);
    setWindowSize(m_form, outer.width(), outer.height());
    // As at the start: the window's size event lays it out, then once more.
    MFORMRESIZE();
    QApplication::processEvents();
  }

  // Every text of the window fits its control, and no control meets the
  // next one to its right.
  void expectReadable(const std::string& where) {
    QWidget* f = m_form;
    auto r = [f](const char* name) { return rectIn(ctl(name), f); };
    const auto leftOf = [&](const char* left, const char* right) {
      EXPECT_LT(r(left).right(), r(right).left()) << where << ": " << left << " meets " << right;
    };

    for (const char* label : {"lsql", "lmgr", "lout", "ldfrom", "ldto"}) {
      auto* l = ctl<QLabel>(label);
      EXPECT_LE(l->fontMetrics().horizontalAdvance(l->text()), l->contentsRect().width())
          << where << ": " << label << " cuts \"" << l->text().toStdString() << '"';
      EXPECT_LE(l->fontMetrics().height(), l->height()) << where << ": " << label;
    }
    for (const char* row : {"sql", "mgr", "out"}) {
      const std::string s(row);
      const std::string label = "l" + s, path = "t" + s, choose = "b" + s, edit = "be" + s;
      leftOf(label.c_str(), path.c_str());
      leftOf(path.c_str(), choose.c_str());
      leftOf(choose.c_str(), edit.c_str());
      EXPECT_LE(r(edit.c_str()).right(), f->width() - 1) << where << ": " << edit;
    }
    for (const auto& [left, right] :
         {std::pair{"ldfrom", "dpfrom"}, std::pair{"dpfrom", "ldto"}, std::pair{"ldto", "dpto"},
          std::pair{"dpto", "cblotw"}, std::pair{"cblotw", "cbeqsl"}, std::pair{"brun", "bhelp"},
          std::pair{"bhelp", "bexit"}})
      leftOf(left, right);
    leftOf("pbproc", "bhelp");
    EXPECT_LT(r("brun").right(), r("pbproc").left()) << where;
    for (const char* c : {"cbeqsl", "bexit"})
      EXPECT_LE(r(c).right(), f->width() - 1) << where << ": " << c;

    for (const char* name : {"bsql", "besql", "bmgr", "bemgr", "bout", "beout", "brun", "bhelp",
                             "bexit", "cblotw", "cbeqsl"}) {
      auto* b = ctl<QAbstractButton>(name);
      const QRect room = textRoom(b);
      // A button's text keeps the margin its style gives it from the frame.
      const int margin = qobject_cast<QCheckBox*>(b)
                             ? 0
                             : b->style()->pixelMetric(QStyle::PM_ButtonMargin, nullptr, b);
      EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + margin, room.width())
          << where << ": " << name << " cuts \"" << b->text().toStdString() << "\" in "
          << b->font().family().toStdString() << ' ' << b->font().pointSize() << " pt";
      EXPECT_LE(b->fontMetrics().height(), room.height()) << where << ": " << name;
    }

    auto* bar = ctl<QStatusBar>("StatusBar");
    EXPECT_LT(r("brun").bottom(), bar->geometry().top()) << where;
    auto* state = ctl<QLabel>("StatusText");
    const QString whole = state->text();
    const QString shown = state->property("shown").toString();
    const int room = state->contentsRect().width();
    EXPECT_LE(state->fontMetrics().horizontalAdvance(shown), room) << where;
    if (state->fontMetrics().horizontalAdvance(whole) <= room) {
      EXPECT_EQ(shown, whole) << where;
      EXPECT_TRUE(state->toolTip().isEmpty()) << where;
    } else {
      ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << where << ": " << shown.toStdString();
      EXPECT_TRUE(whole.startsWith(shown.chopped(1))) << where << ": " << shown.toStdString();
      EXPECT_EQ(state->toolTip(), whole) << where;
    }
  }

  MainForm* m_form = nullptr;
};

std::string caseName(const Screen& s, int bar, Size size, const char* lang) {
  return std::to_string(s.width) + "x" + std::to_string(s.height) + " bar " + std::to_string(bar) +
         ' ' + sizeName(size) + ' ' + lang;
}

}  // namespace

TEST_F(Readable, EveryTextFitsAtEveryScreenAndWindowSize) {
  // The default face, and a wider one as the settings may name it.
  for (const char* face : {"", "DejaVu Sans"})
    for (const Screen& s : kScreens)
      for (const int bar : kBars)
        for (const Size size : {Size::Start, Size::Minimum, Size::Wide})
          for (const int language : {1, 2}) {
            SETFONT(QString::fromLatin1(face), 10);
            CHANGELANG(language);
            for (const StatusState state : {StatusState::Select, StatusState::Error,
                                            StatusState::Ready, StatusState::Checking}) {
              SETSTATUS(state);
              layOut(s, bar, size);
              ASSERT_EQ(ctl("lsql")->font().family(), *face ? face : "Liberation Sans");
              expectReadable(caseName(s, bar, size, language == 1 ? "EN" : "DE") + " state " +
                             std::to_string(int(state)) + ' ' + face);
            }
          }
}

TEST_F(Readable, SwitchingTheLanguageLeavesEveryTextReadable) {
  // The switch relabels without a new layout: the other language's texts
  // must fit the places laid out for the first one.
  for (const Screen& s : kScreens)
    for (const int bar : kBars)
      for (const Size size : {Size::Start, Size::Minimum, Size::Wide})
        for (const int first : {1, 2}) {
          CHANGELANG(first);
          layOut(s, bar, size);
          CHANGELANG(3 - first);
          QApplication::processEvents();
          expectReadable(caseName(s, bar, size, first == 1 ? "EN then DE" : "DE then EN"));
        }
}

TEST_F(Readable, StatusTextIsCutAtItsEndOnlyWhereItCannotFit) {
  measureScreen(QRect(0, 0, 1366, 768 - 40));
  auto* state = ctl<QLabel>("StatusText");
  CHANGELANG(2);
  SETSTATUS(StatusState::Select);
  const QString whole = state->text();

  setWindowSize(m_form, 1366, 480);
  QApplication::processEvents();
  EXPECT_EQ(state->property("shown").toString(), whole);
  EXPECT_TRUE(state->toolTip().isEmpty());

  setWindowSize(m_form, MinFormWidth, MinFormHeight);
  QApplication::processEvents();
  const QString shown = state->property("shown").toString();
  ASSERT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
  EXPECT_LT(shown.size(), whole.size());
  EXPECT_TRUE(whole.startsWith(shown.chopped(1)));
  EXPECT_EQ(state->toolTip(), whole);
  EXPECT_EQ(state->text(), whole);  // the state itself keeps its whole text

  // Where it fits again, the tool tip goes.
  setWindowSize(m_form, 1366, 480);
  QApplication::processEvents();
  EXPECT_EQ(state->property("shown").toString(), whole);
  EXPECT_TRUE(state->toolTip().isEmpty());
}

TEST_F(Readable, StatusTextIsWholeAtTheStartSizeOfCommonScreens) {
  // Both languages' longest state texts fit the status bar of a window at
  // its start size on a screen without a task bar.
  auto* state = ctl<QLabel>("StatusText");
  for (const Screen& s : {Screen{1366, 768}, Screen{1920, 1080}, Screen{2560, 1440}})
    for (const int language : {1, 2}) {
      CHANGELANG(language);
      SETSTATUS(StatusState::Select);
      layOut(s, 0, Size::Start);
      EXPECT_EQ(state->property("shown").toString(), state->text())
          << caseName(s, 0, Size::Start, language == 1 ? "EN" : "DE");
    }
}

// The table browser at its opening size over the main window at its start
// size: the record counter and every key hint of its status bar show whole,
// side by side, within the window, and the window within the screen.
TEST_F(Readable, BrowserStatusBarIsWholeAtItsOpeningSize) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  app().APPDIR = dir.path();
  app().MGRFILE = dir.filePath("mgr.dbf");
  ASSERT_TRUE(
      dbf::create(fsPath(app().MGRFILE), {{"RUFZEICHEN", 'C', 10, 0}, {"MANAGER", 'C', 10, 0}}));
  for (const char* face : {"", "DejaVu Sans"})
    for (const Screen& s : kScreens)
      for (const int bar : kBars)
        for (const int language : {1, 2}) {
          SETFONT(QString::fromLatin1(face), 10);
          CHANGELANG(language);
          layOut(s, bar, Size::Start);
          const std::string where = caseName(s, bar, Size::Start, language == 1 ? "EN" : "DE") +
                                    ' ' + face + " at " + std::to_string(int(app().APPFONTSIZE)) +
                                    " pt";
          BrowseSort sort;
          QDialog* b = openBrowser(2, browserContext(&sort));
          ASSERT_NE(b, nullptr) << where;
          b->show();
          QApplication::processEvents();
          EXPECT_GE(b->width(), 820) << where;
          EXPECT_LE(b->width(), app().SCRWIDTH) << where;
          auto* bar = b->findChild<QStatusBar*>("StatusBar");
          ASSERT_NE(bar, nullptr);
          EXPECT_EQ(bar->width(), b->width()) << where;
          // Where the screen has the room, in the application font.
          if (s.width >= 1366) {
            EXPECT_EQ(bar->font().pointSize(), int(app().APPFONTSIZE)) << where;
          }
          auto* counter = b->findChild<QLabel*>("counter");
          EXPECT_LE(counter->fontMetrics().horizontalAdvance(counter->text()),
                    counter->contentsRect().width())
              << where;
          QLabel* left = counter;
          for (const char* name : {"dbedtip1", "dbedtip2"}) {
            auto* tip = b->findChild<QLabel*>(name);
            ASSERT_NE(tip, nullptr) << name;
            EXPECT_EQ(tip->property("shown").toString(), tip->text())
                << where << ": " << name << " shows \""
                << tip->property("shown").toString().toStdString() << '"';
            EXPECT_LE(tip->fontMetrics().horizontalAdvance(tip->text()),
                      tip->contentsRect().width())
                << where << ": " << name;
            EXPECT_LE(tip->fontMetrics().height(), tip->height()) << where << ": " << name;
            EXPECT_LT(rectIn(left, b).right(), rectIn(tip, b).left()) << where << ": " << name;
            left = tip;
          }
          EXPECT_LE(rectIn(left, b).right(), b->width() - 1) << where;
          closeBrowser();
        }
}

TEST(MessageFont, StandsInOnlyWhereTheDesktopNamesNoFace) {
  const struct {
    const char* desktop;
    const char* face;
  } cases[] = {{"Sans Serif", "Liberation Sans"}, {"sans-serif", "Liberation Sans"},
               {"Sans", "Liberation Sans"},       {"", "Liberation Sans"},
               {"Segoe UI", "Segoe UI"},          {"Cantarell", "Cantarell"},
               {"DejaVu Sans", "DejaVu Sans"}};
  for (const auto& c : cases)
    EXPECT_EQ(messageFontFamily(QString::fromLatin1(c.desktop)), c.face) << c.desktop;

  // The offscreen platform names no face of its own; the stand-in is the
  // face really drawn.
  SETFONT(QString(), 10);
  EXPECT_EQ(app().APPFONTNAME, "Liberation Sans");
  EXPECT_EQ(QFontInfo(QApplication::font()).family(), "Liberation Sans");
  SETFONT(QStringLiteral("DejaVu Serif"), 10);
  EXPECT_EQ(app().APPFONTNAME, "DejaVu Serif");
}
