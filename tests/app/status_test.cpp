/*
 * Tests the status display of the main form and the progress meter. SETSTATUS sets the status
 * text, the lamp pixmap, whether the run button and its menu action are enabled, and the browse
 * buttons; an unknown state is stored as the select state. InputsReady is tested on bare
 * application state, apart from any form. StatusTest defines the form without showing it, while
 * MeterTest shows it so the meter paints and can be grabbed.
 */
#include "app/status.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTest>

#include "app/appstate.h"
#include "app/mform.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"
#include "support/mainform_fixture.h"

using namespace kovrin;

namespace {

class StatusTest : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    // Defined but not shown; texts, pixmaps and enabled states can be read without painting.
    form = DEFINEMFORM();
  }
  template <class T>
  T* child(const char* name) {
    // EXPECT rather than ASSERT, so a missing child fails the test and returns null to the caller.
    T* c = form->findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
  }
  QString statusText() { return child<QLabel>("StatusText")->text(); }
  bool runEnabled() {
    const bool button = child<QPushButton>("brun")->isEnabled();
    // Each read also checks that the button and the menu action agree.
    EXPECT_EQ(button, child<QAction>("conprun")->isEnabled()) << "brun and conprun go together";
    return button;
  }

  MainForm* form = nullptr;
};

// The leading space is part of the shown text.
const char* const kSelectEn = " Ready, select databases - Right click: Menu, F1: Help";

// States 7 and -1 fall back to the select state, with its text and lamp, and are stored as 0.
TEST_F(StatusTest, EachStateShowsItsTextLampAndRunEnabling) {
  struct Case {
    int requested;
    int stored;
    const char* text;  // English, as shown
    const char* lamp;
    bool run;
  };
  const Case cases[] = {
      {0, 0, kSelectEn, "LED_ATT", false},
      {1, 1, " Error - Right click: Menu, F1: Help", "LED_ERR", false},
      {2, 2, "OK, SQLite-DB (v2) - Right click: Menu, F1: Help", "LED_ON", true},
      {3, 3, " Checking databases ... - Please stand by.", "LED_ATT", false},
      {7, 0, kSelectEn, "LED_ATT", false},
      {-1, 0, kSelectEn, "LED_ATT", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.requested);
    SETSTATUS(StatusState::Ready);  // start from ready, so that every case must disable
    SETSTATUS(StatusState(c.requested));
    EXPECT_EQ(statusText(), QString::fromUtf8(c.text));
    EXPECT_EQ(form->statusLamp(), c.lamp);
    EXPECT_EQ(runEnabled(), c.run);
    // The stored flag is the normalised state, not the requested number.
    EXPECT_EQ(app().STATFLAG, StatusState(c.stored));
  }
}

// The browse buttons follow the check flags alone, so each flag set gives the same result in all
// four states; besql stays off on MySQL even with SQLOK.
TEST_F(StatusTest, BrowseButtonsFollowTheChecksInEveryState) {
  struct Case {
    bool sqlOk, useMySql, mgrOk, outOk;
    bool besql, bemgr, beout;
  };
  const Case cases[] = {
      {true, false, false, false, true, false, false},
      {true, true, true, true, false, true, true},  // besql never on MySQL
      {false, false, true, false, false, true, false},
      {false, false, false, true, false, false, true},
  };
  for (const Case& c : cases) {
    for (const int state : {0, 1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << "state " << state << " sqlok " << c.sqlOk << " mysql "
                                      << c.useMySql << " mgr " << c.mgrOk << " out " << c.outOk);
      app().SQLOK = c.sqlOk;
      app().USEMYSQL = c.useMySql;
      app().MGROK = c.mgrOk;
      app().OUTOK = c.outOk;
      SETSTATUS(StatusState(state));
      EXPECT_EQ(child<QPushButton>("besql")->isEnabled(), c.besql);
      EXPECT_EQ(child<QPushButton>("bemgr")->isEnabled(), c.bemgr);
      EXPECT_EQ(child<QPushButton>("beout")->isEnabled(), c.beout);
    }
  }
}

// The ready text is rebuilt from backend and version in both languages, so switching language
// afterwards still shows the current backend.
TEST_F(StatusTest, ReadyTextIsRebuiltForBothLanguagesFromBackendAndVersion) {
  const QString enTail = QStringLiteral(" - Right click: Menu, F1: Help");
  const QString deTail = QStringLiteral(" - Rechtsklick: Men\u00fc, F1: Hilfe");

  app().USEMYSQL = true;
  app().SQLVERS = 1;
  SETSTATUS(StatusState::Ready);
  EXPECT_EQ(statusText(), QStringLiteral("OK, MySQL-DB (v1)") + enTail);
  // Id 2 is German; GetLangVar returns the rebuilt German text.
  lang().SetLangById(2);
  EXPECT_EQ(lang().GetLangVar("statruninfo"), QStringLiteral("OK, MySQL-DB (v1)") + deTail);

  // Shown in the current language; the stored texts follow the new backend.
  app().USEMYSQL = false;
  app().SQLVERS = 2;
  SETSTATUS(StatusState::Ready);
  EXPECT_EQ(statusText(), QStringLiteral("OK, SQLite-DB (v2)") + deTail);
  // Switching back shows that the English text was rebuilt too, not just the one on screen.
  lang().SetLangById(1);
  EXPECT_EQ(lang().GetLangVar("statruninfo"), QStringLiteral("OK, SQLite-DB (v2)") + enTail);
}

// Each lamp is a 16 x 16 pixmap: a 9 x 3 coloured bar from (3, 6) to (11, 8) on a light grey plate
// with darker right and bottom edges, transparent around it.
TEST_F(StatusTest, LampsAreTheDrawnPlates) {
  struct Case {
    int state;
    QColor lamp;
  };
  // State 0 is yellow, 1 red, 2 green.
  const Case cases[] = {{0, QColor(255, 255, 0)}, {1, QColor(255, 0, 0)}, {2, QColor(0, 255, 0)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.state);
    SETSTATUS(StatusState(c.state));
    const QImage img = child<QLabel>("StatusLamp")->pixmap().toImage();
    ASSERT_EQ(img.size(), QSize(16, 16));
    EXPECT_EQ(img.pixelColor(7, 7), c.lamp);  // middle of the lamp bar
    EXPECT_EQ(img.pixelColor(3, 6), c.lamp);  // its corners: 9 x 3 from (3, 6)
    EXPECT_EQ(img.pixelColor(11, 8), c.lamp);
    EXPECT_EQ(img.pixelColor(12, 7), QColor(192, 192, 192));  // plate beside the bar
    EXPECT_EQ(img.pixelColor(14, 5), QColor(128, 128, 128));  // right edge
    EXPECT_EQ(img.pixelColor(5, 10), QColor(128, 128, 128));  // bottom edge
    EXPECT_EQ(img.pixelColor(0, 4), QColor(192, 192, 192));
    EXPECT_EQ(img.pixelColor(7, 3).alpha(), 0);   // above the plate
    EXPECT_EQ(img.pixelColor(15, 7).alpha(), 0);  // right of it
    EXPECT_EQ(img.pixelColor(7, 11).alpha(), 0);  // below it
  }
}

// The logbook is taken from the chosen backend: MySQL needs a connection and ignores SQLOK, SQLite
// needs SQLOK; both tables must be OK in every case.
TEST(InputsReadyTest, LogbookByBackendAndBothTables) {
  struct Case {
    bool useMySql, connection, sqlOk, mgrOk, outOk, ready;
  };
  const Case cases[] = {
      {false, false, true, true, true, true},
      {true, false, true, true, true, false},   // MySQL without a connection
      {true, true, false, true, true, true},    // MySQL ignores SQLOK
      {false, true, false, true, true, false},  // a connection does not help SQLite
      {false, false, true, false, true, false},
      {false, false, true, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.useMySql << c.connection << c.sqlOk << c.mgrOk << c.outOk);
    // Reset per case, so a connection from an earlier case is gone.
    resetAppState();
    app().USEMYSQL = c.useMySql;
    if (c.connection) {
      // Any non-empty connection: InputsReady only asks whether there is one.
      static int token;
      // An aliasing shared_ptr with no owner: non-null, yet releasing it deletes nothing, and it
      // points at a static int never used as a connection.
      app().OSERVER = std::shared_ptr<MySqlConnection>(std::shared_ptr<void>(),
                                                       reinterpret_cast<MySqlConnection*>(&token));
    }
    app().SQLOK = c.sqlOk;
    app().MGROK = c.mgrOk;
    app().OUTOK = c.outOk;
    EXPECT_EQ(InputsReady(), c.ready);
  }
  // Leaves no connection behind for later tests.
  resetAppState();
}

// The meter on a shown window, so that it paints.
class MeterTest : public StatusTest {
 protected:
  // Shown and exposed, so grabs and paint events reflect real drawing.
  void SetUp() override {
    StatusTest::SetUp();
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form));
    meter = child<kit::ProgressMeter>("pbproc");
    // The 200 x 30 size fixes the pixel positions the tests below read.
    meter->resize(200, 30);
  }
  kit::ProgressMeter* meter = nullptr;
};

// Closing hides the meter and sets its value back to 0 after a 70 percent update.
TEST_F(MeterTest, StartsHiddenAndShowsRedAtZero) {
  EXPECT_FALSE(meter->isVisible());
  EXPECT_EQ(meter->minimum(), 0);
  EXPECT_EQ(meter->maximum(), 100);
  UPDPBAR(70, 100);
  CLOSEPBAR();
  EXPECT_FALSE(meter->isVisible());
  EXPECT_EQ(meter->value(), 0);
  SHOWPBAR();
  EXPECT_TRUE(meter->isVisible());
  EXPECT_EQ(meter->value(), 0);
  EXPECT_EQ(meter->backgroundColor(), QColor(210, 210, 210));
  EXPECT_EQ(meter->foregroundColor(), QColor(255, 0, 0));
  EXPECT_EQ(meter->text(), "0%");
  const QImage img = meter->grab().toImage();
  EXPECT_EQ(img.pixelColor(1, 1), QColor(255, 0, 0));
  EXPECT_EQ(img.pixelColor(img.width() - 2, img.height() - 2), QColor(255, 0, 0));
}

// Red and green sum to 255 in each case and blue stays 0; 1/3 gives green 85 and 33 percent, 2/3
// green 170 and 66 percent, so the percentage is truncated, not rounded.
TEST_F(MeterTest, ColourAndValueFromTheSameQuotient) {
  struct Case {
    double n, t;
    QColor fore;
    int value;
  };
  const Case cases[] = {
      {0, 100, QColor(255, 0, 0), 0},     {50, 100, QColor(128, 127, 0), 50},
      {100, 100, QColor(0, 255, 0), 100}, {1, 3, QColor(170, 85, 0), 33},
      {2, 3, QColor(85, 170, 0), 66},     {40, 100, QColor(153, 102, 0), 40},
  };
  // Shown once; each update changes the same meter in place.
  SHOWPBAR();
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << "/" << c.t);
    UPDPBAR(c.n, c.t);
    EXPECT_EQ(meter->foregroundColor(), c.fore);
    EXPECT_EQ(meter->value(), c.value);
    EXPECT_EQ(meter->text(), QString::number(c.value) + "%");
    EXPECT_EQ(meter->backgroundColor(), QColor(210, 210, 210));
  }
}

// At 50 percent of 200 pixels the grey done part ends near x 100: x 98 is grey, x 101 already the
// foreground colour.
TEST_F(MeterTest, DonePartIsGreyAndTheRestTheForegroundColour) {
  SHOWPBAR();
  UPDPBAR(50, 100);
  const QImage half = meter->grab().toImage();
  EXPECT_EQ(half.pixelColor(2, 2), QColor(210, 210, 210));
  EXPECT_EQ(half.pixelColor(98, 2), QColor(210, 210, 210));
  EXPECT_EQ(half.pixelColor(101, 2), QColor(128, 127, 0));
  EXPECT_EQ(half.pixelColor(197, 27), QColor(128, 127, 0));
  UPDPBAR(100, 100);
  const QImage full = meter->grab().toImage();
  // At 100 percent the last corner is grey as well.
  EXPECT_EQ(full.pixelColor(197, 27), QColor(210, 210, 210));
  // The text is drawn in green on the done part.
  bool green = false;
  // Looks for any pixel that is clearly green and low in red, i.e. the text drawn over the grey
  // part.
  for (int x = 0; x < full.width() && !green; ++x)
    for (int y = 0; y < full.height() && !green; ++y)
      green = full.pixelColor(x, y).green() > 200 && full.pixelColor(x, y).red() < 100;
  EXPECT_TRUE(green);
}

// A blocking loop never lets the event loop run: each step must paint by itself.
TEST_F(MeterTest, EveryStepPaintsAtOnce) {
  // Counts paint events and passes every event on.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  SHOWPBAR();
  // Paints pending from showing are handled first, so only the updates' paints are counted.
  QCoreApplication::processEvents();
  meter->installEventFilter(&counter);
  for (int i = 1; i <= 5; ++i) UPDPBAR(i, 5);
  // At least one paint for each of the five steps, with no event loop run between them.
  EXPECT_GE(counter.paints, 5);
  meter->removeEventFilter(&counter);
}

}  // namespace
