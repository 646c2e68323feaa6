/*
 * Tests the export's wait and progress window, driven by one routine whose first argument is the
 * action: 1 opens, 2 updates, and 3 closes; a missing or unknown action closes too. Style,
 * message, position and maximum follow as QVariants, where an invalid one counts as missing. The
 * tests find the window, its lblMsg label and its pmProc meter by name through kit, so a control
 * absent from a layout shows as nullptr. The fixture closes the window after each test, and the
 * last tests cover a second window kept under another name.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include "browser/export/export.h"
#include "kit/kit.h"
#include "kit/progressmeter.h"

using namespace kovrin;

namespace {

// Each lookup runs afresh, so it returns nullptr once the window is closed.
QWidget* progWindow() {
  return kit::window(kWaitProgWindowName);
}
// lblMsg exists in the style 1 and 3 layouts, and pmProc in styles 2 and 3.
QLabel* label() {
  return kit::control<QLabel>(kWaitProgWindowName, "lblMsg");
}
kit::ProgressMeter* meter() {
  return kit::control<kit::ProgressMeter>(kWaitProgWindowName, "pmProc");
}

class WaitProgWindowTest : public ::testing::Test {
 protected:
  // Closing here keeps a failed ASSERT from leaving the window open for the next test; closing a
  // window that is already closed does nothing.
  void TearDown() override { WaitProgWindow(3); }
};

// Opening: the settled arguments decide the layout and the first state.
struct OpenCase {
  // One open call: the four arguments as passed, where {} means missing, and what the window then
  // shows.
  const char* name;
  QVariant style;
  QVariant msg;
  QVariant pos;
  QVariant max;
  bool hasLabel;
  bool hasMeter;
  // The trimmed message, or "Please wait..." when the message is blank, empty, missing or not
  // text.
  QString text;
  // The meter percent: pos clamped to 0..max, times 100, divided by max and truncated. For
  // example, 6 of 16 gives 37 and 2 of 3 gives 66.
  int value;
  // 45 for one control, 81 for the label above the meter.
  int height;
};

TEST_F(WaitProgWindowTest, OpenSettlesItsArguments) {
  const QString wait = QStringLiteral("Please wait...");
  // A style that is missing or outside 1..3 becomes 1, and a max that is missing or not above 0
  // becomes 100; for example, pos 40 with max 0 gives 40 and pos 500 of 20 gives 100.
  const std::vector<OpenCase> cases = {
      {"label only", 1, "  Exporting  ", {}, {}, true, false, "Exporting", 0, 45},
      {"meter only", 2, "x", 30, 60, false, true, "", 50, 45},
      {"both", 3, "Busy", 6, 16, true, true, "Busy", 37, 81},
      {"missing style is label", {}, "m", {}, {}, true, false, "m", 0, 45},
      {"style 0 is label", 0, "m", {}, {}, true, false, "m", 0, 45},
      {"negative style is label", -2, "m", {}, {}, true, false, "m", 0, 45},
      {"style 4 is label", 4, "m", {}, {}, true, false, "m", 0, 45},
      {"blank message", 3, "    ", 1, 2, true, true, wait, 50, 81},
      {"empty message", 1, "", {}, {}, true, false, wait, 0, 45},
      {"missing message", 1, {}, {}, {}, true, false, wait, 0, 45},
      {"message that is no text", 1, 42, {}, {}, true, false, wait, 0, 45},
      {"max 0 is 100", 2, {}, 40, 0, false, true, "", 40, 45},
      {"negative max is 100", 2, {}, 40, -5, false, true, "", 40, 45},
      {"missing max is 100", 2, {}, 25, {}, false, true, "", 25, 45},
      {"pos above max", 2, {}, 500, 20, false, true, "", 100, 45},
      {"negative pos", 2, {}, -3, 20, false, true, "", 0, 45},
      {"fraction cut", 3, "f", 2, 3, true, true, "f", 66, 81},
  };
  for (const OpenCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case closes again at the end of the loop, so the next open builds a fresh window
    // instead of being ignored as a second open.
    WaitProgWindow(1, c.style, c.msg, c.pos, c.max);
    QWidget* w = progWindow();
    ASSERT_NE(w, nullptr);
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(w->height(), c.height);
    ASSERT_EQ(label() != nullptr, c.hasLabel);
    ASSERT_EQ(meter() != nullptr, c.hasMeter);
    if (c.hasLabel) {
      EXPECT_EQ(label()->text(), c.text);
      // The label sits 10 px in and is 30 px narrower than the window. It is centred only when no
      // meter lies below it.
      EXPECT_EQ(label()->geometry(), QRect(10, 10, w->width() - 30, 18));
      EXPECT_EQ(label()->font().pointSize(), 10);
      EXPECT_EQ(bool(label()->alignment() & Qt::AlignHCenter), !c.hasMeter);
    }
    if (c.hasMeter) {
      EXPECT_EQ(meter()->value(), c.value);
      // The meter's scale stays 0..100 whatever max was passed; value holds the percent.
      EXPECT_EQ(meter()->maximum(), 100);
      EXPECT_EQ(meter()->backgroundColor(), QColor(255, 0, 0));
      EXPECT_EQ(meter()->foregroundColor(), QColor(255, 255, 255));
      // The meter sits at y 38 below the label (10 + 18 + 10), or at y 10 when it is alone.
      EXPECT_EQ(meter()->geometry().top(), c.hasLabel ? 38 : 10);
      EXPECT_EQ(meter()->text(), QString::number(c.value) + "%");
    }
    WaitProgWindow(3);
    EXPECT_EQ(progWindow(), nullptr);
  }
}

// Updating: the meter's colour runs from red to green with the position.
TEST_F(WaitProgWindowTest, UpdateColoursAndValue) {
  struct Case {
    QVariant pos;
    QVariant max;
    QColor colour;
    int value;
  };
  // The colour blends from red toward green with the percent. For example, 6 of 16 gives 37% and
  // (160, 95, 0); a missing pos counts as 0, and max 0 falls back to 100, so pos 5 gives 5%.
  const std::vector<Case> cases = {
      {6, 16, QColor(160, 95, 0), 37},   {0, 10, QColor(255, 0, 0), 0},
      {-4, 10, QColor(255, 0, 0), 0},    {10, 10, QColor(0, 255, 0), 100},
      {99, 10, QColor(0, 255, 0), 100},  {5, 0, QColor(243, 12, 0), 5},
      {50, {}, QColor(128, 127, 0), 50}, {{}, 7, QColor(255, 0, 0), 0},
  };
  // Opened with style 3, so both controls exist for the updates.
  WaitProgWindow(1, 3, "first", 0, 10);
  for (const Case& c : cases) {
    SCOPED_TRACE(QString("%1 of %2").arg(c.pos.toString(), c.max.toString()).toStdString());
    WaitProgWindow(2, 3, "next", c.pos, c.max);
    ASSERT_NE(meter(), nullptr);
    EXPECT_EQ(meter()->backgroundColor(), c.colour);
    EXPECT_EQ(meter()->value(), c.value);
    EXPECT_EQ(label()->text(), "next");
  }
  // Style 1 changes only the message, style 2 only the meter.
  WaitProgWindow(2, 1, "only text", 8, 8);
  // A style 1 update sets only the label, so the meter keeps 0 from the last case, whose pos was
  // missing.
  EXPECT_EQ(label()->text(), "only text");
  EXPECT_EQ(meter()->value(), 0);
  WaitProgWindow(2, 2, "ignored", 8, 8);
  EXPECT_EQ(label()->text(), "only text");
  // Style 2 reaches the meter: 8 of 8 gives 100%, while the label keeps its text.
  EXPECT_EQ(meter()->value(), 100);
}

TEST_F(WaitProgWindowTest, StatesAndActions) {
  // Update and close before open do nothing.
  WaitProgWindow(2, 3, "x", 5, 10);
  EXPECT_EQ(progWindow(), nullptr);
  WaitProgWindow(3);
  EXPECT_EQ(progWindow(), nullptr);

  // A second open keeps the first window, its message and its style.
  WaitProgWindow(1, 1, "first");
  QWidget* first = progWindow();
  WaitProgWindow(1, 3, "second", 5, 10);
  EXPECT_EQ(progWindow(), first);
  EXPECT_EQ(label()->text(), "first");
  EXPECT_EQ(meter(), nullptr);

  // An update with a style the window lacks leaves it alone.
  WaitProgWindow(2, 2, "", 5, 10);
  EXPECT_EQ(meter(), nullptr);

  // A missing or unknown action closes.
  for (const QVariant& action : {QVariant(), QVariant(0), QVariant(4), QVariant("1")}) {
    WaitProgWindow(1, 1, "m");
    ASSERT_NE(progWindow(), nullptr);
    WaitProgWindow(action);
    EXPECT_EQ(progWindow(), nullptr) << action.toString().toStdString();
  }

  // Closed, then opened with another style: the new layout.
  WaitProgWindow(1, 2);
  EXPECT_EQ(label(), nullptr);
  EXPECT_NE(meter(), nullptr);
}

TEST_F(WaitProgWindowTest, WidthFollowsTheMessageUpTo640) {
  WaitProgWindow(1, 1, "ok");
  // A short message gives its text width plus 60 px.
  const int shortWidth = progWindow()->width();
  WaitProgWindow(3);
  const QString longText(400, QLatin1Char('W'));
  WaitProgWindow(1, 3, longText);
  const int screen = QGuiApplication::primaryScreen()->geometry().width();
  // 400 W's are wider than 640 px, so the width stops at 640, or at the screen width if that is
  // narrower.
  EXPECT_EQ(progWindow()->width(), std::min(640, screen));
  EXPECT_LT(shortWidth, 640);
  EXPECT_EQ(shortWidth, QFontMetrics(QApplication::font()).horizontalAdvance("ok") + 60);
  // The label is cut to the window, the meter as wide.
  EXPECT_EQ(label()->width(), progWindow()->width() - 30);
  EXPECT_EQ(meter()->width(), label()->width());
}

TEST_F(WaitProgWindowTest, ModalOnTopCentredInTheActiveWindowsColour) {
  QWidget owner;
  owner.setObjectName("tOwner");
  QPalette pal = owner.palette();
  pal.setColor(QPalette::Window, QColor(12, 34, 56));
  owner.setPalette(pal);
  owner.show();
  // The progress window takes its palette from the active window, so the owner must be active
  // before the open.
  QApplication::setActiveWindow(&owner);
  ASSERT_EQ(QApplication::activeWindow(), &owner);

  WaitProgWindow(1, 3, "modal", 1, 10);
  QWidget* w = progWindow();
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->palette().color(QPalette::Window), QColor(12, 34, 56));
  EXPECT_EQ(w->windowModality(), Qt::ApplicationModal);
  EXPECT_EQ(QApplication::activeModalWidget(), w);
  EXPECT_TRUE(w->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowTitleHint);
  EXPECT_FALSE(w->windowFlags() & Qt::WindowSystemMenuHint);
  EXPECT_TRUE(w->windowTitle().isEmpty());
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  // Centred on the primary screen, not on the owner.
  EXPECT_EQ(w->pos(),
            QPoint((screen.width() - w->width()) / 2, (screen.height() - w->height()) / 2));

  WaitProgWindow(3);
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  // Closing ends the modality and gives activity back to the owner.
  EXPECT_EQ(QApplication::activeWindow(), &owner);
}

// The window holds until its close action: Escape, a close event (the close
// box, Alt+F4) leave it open, and no key or click reaches the window below
// meanwhile, nor afterwards.
TEST_F(WaitProgWindowTest, HoldsUntilItsCloseAndLetsNoInputBelow) {
  QLineEdit below;
  below.setObjectName("tBelow");
  below.show();
  QApplication::setActiveWindow(&below);
  below.setFocus();
  // Typed through the window system, where modality decides.
  const auto type = [&](const char* keys) {
    for (const char* k = keys; *k; ++k) QTest::keyClick(below.windowHandle(), *k);
  };
  type("ab");
  ASSERT_EQ(below.text(), "ab");

  WaitProgWindow(1, 3, "busy", 1, 10);
  QWidget* w = progWindow();
  ASSERT_NE(w, nullptr);
  // Escape goes to the progress window itself and is swallowed there.
  QTest::keyClick(w->windowHandle(), Qt::Key_Escape);
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible()) << "Escape";
  // QWidget::close() returns false when the close event is ignored, so this checks that the window
  // refuses it.
  EXPECT_FALSE(w->close());
  w->windowHandle()->close();  // as the window system asks
  QApplication::processEvents();
  EXPECT_TRUE(w->isVisible()) << "a close event";
  EXPECT_EQ(progWindow(), w);

  // Keys and a click sent while the modal window is up must not reach the line edit.
  type("cd");
  QTest::mouseClick(below.windowHandle(), Qt::LeftButton, {}, QPoint(2, 2));
  // An update processes pending events, so anything still queued for the line edit would arrive
  // here, before the text is checked.
  WaitProgWindow(2, 3, "busy", 5, 10);
  EXPECT_EQ(below.text(), "ab");
  WaitProgWindow(3);
  // Lets the close finish before the window is looked up.
  QApplication::processEvents();
  EXPECT_EQ(progWindow(), nullptr);
  EXPECT_EQ(below.text(), "ab");
  type("e");
  EXPECT_EQ(below.text(), "abe") << "input goes through again once it is closed";
}

// Every call lets pending events through, whatever it does.
TEST_F(WaitProgWindowTest, EveryCallProcessesPendingEvents) {
  // Covers every action in every state: update and close while closed, then open, update, a second
  // open, and the final close.
  const std::vector<std::vector<QVariant>> calls = {
      {2, 3, "closed update", 1, 2},
      {3},
      {1, 3, "open", 1, 2},
      {2, 3, "update", 1, 2},
      {1, 1, "again"},
      {3},
  };
  for (const auto& args : calls) {
    bool ran = false;
    // A zero-delay timer is queued before each call, and ran turns true only if the routine runs
    // the event loop.
    QTimer::singleShot(0, [&] { ran = true; });
    // Positions past the end of args are passed as invalid QVariants, that is, as missing.
    WaitProgWindow(args[0], args.size() > 1 ? args[1] : QVariant(),
                   args.size() > 2 ? args[2] : QVariant(), args.size() > 3 ? args[3] : QVariant(),
                   args.size() > 4 ? args[4] : QVariant());
    EXPECT_TRUE(ran) << args[0].toInt();
  }
}

// The routine under another name keeps a window of its own.
TEST_F(WaitProgWindowTest, NamedWindowsAreSeparate) {
  // Opens a window named _OOHG_WAITWINDOW through progressWindow, with action 1 and style 1, next
  // to the window WaitProgWindow uses.
  progressWindow("_OOHG_WAITWINDOW", 1, 1, "other", {}, {});
  WaitProgWindow(1, 3, "mine");
  ASSERT_NE(kit::window("_OOHG_WAITWINDOW"), nullptr);
  EXPECT_EQ(kit::control<QLabel>("_OOHG_WAITWINDOW", "lblMsg")->text(), "other");
  EXPECT_EQ(label()->text(), "mine");
  WaitProgWindow(3);
  // Closing WaitProgWindow's window leaves the other one open.
  EXPECT_NE(kit::window("_OOHG_WAITWINDOW"), nullptr);
  progressWindow("_OOHG_WAITWINDOW", 3, {}, {}, {}, {});
  EXPECT_EQ(kit::window("_OOHG_WAITWINDOW"), nullptr);
}

// The wait window is the export progress window under its own name: it opens
// with the message, follows updates, and closes, apart from the export's.
TEST(WaitWindowTest, OpensUpdatesAndClosesItsOwnWindow) {
  // Searches the top-level widgets by object name directly, without kit.
  const auto window = [] {
    for (QWidget* w : QApplication::topLevelWidgets())
      if (w->objectName() == "_OOHG_WAITWINDOW") return w;
    return static_cast<QWidget*>(nullptr);
  };
  WAITWINDOW(2, 1, "early");  // update before open: nothing
  EXPECT_EQ(window(), nullptr);
  // Leading and trailing spaces are dropped from the message.
  WAITWINDOW(1, 1, "  Copying ");
  QWidget* w = window();
  ASSERT_NE(w, nullptr);
  EXPECT_TRUE(w->isVisible());
  auto* label = w->findChild<QLabel*>("lblMsg");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->text(), "Copying");
  WAITWINDOW(2, 1, "Sorting");
  EXPECT_EQ(label->text(), "Sorting");
  WAITWINDOW(3);
  // The lookup runs only after processEvents, so the closed window has dropped out of the
  // top-level widgets.
  QApplication::processEvents();
  EXPECT_EQ(window(), nullptr);
  WAITWINDOW(1, 5, "   ");  // style out of range: label only, the default text
  ASSERT_NE(window(), nullptr);
  EXPECT_EQ(window()->findChild<QLabel*>("lblMsg")->text(), "Please wait...");
  WAITWINDOW();  // no action: close
  QApplication::processEvents();
  EXPECT_EQ(window(), nullptr);
}

}  // namespace
