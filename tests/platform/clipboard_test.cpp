/*
 * Checks the program's clipboard helpers against Qt's own clipboard, and its window helpers
 * against real widgets. Text goes in and out as 8-bit bytes while Qt's side sees the matching
 * Unicode text, so each text case compares both views. The low-level data calls work only between
 * OPENCLIPBOARD and CLOSECLIPBOARD and only for the owner that opened, while whole helpers such as
 * SETCLIPTEXT open and close around themselves. The fixture closes whatever is open before and
 * after each case, so one case's leftover ownership cannot fail the next. Format numbers are
 * judged by what Qt's clipboard holds, and the window calls must act only on handles of this
 * program's own windows.
 */
#include "platform/clipboard.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QMimeData>
#include <QTest>
#include <QUrl>
#include <QWidget>
#include <QWindow>
#include <functional>
#include <set>

#include "platform/instance.h"

using namespace kovrin;

namespace {

QClipboard* board() {
  return QGuiApplication::clipboard();
}

// Whatever a case leaves open is closed for the next one.
class ClipboardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // CLOSECLIPBOARD reports true while something was open, so looping until it returns false
    // leaves nothing open, and the clear then starts each case with no text.
    while (CLOSECLIPBOARD()) {
    }
    board()->clear();
  }
  void TearDown() override {
    while (CLOSECLIPBOARD()) {
    }
  }
};

TEST_F(ClipboardTest, TextGoesInAndOutAsWestern8BitBytes) {
  const struct {
    QByteArray bytes;
    QString text;  // as other programs see it
  } cases[] = {
      {"CQ DL1ABC", QStringLiteral("CQ DL1ABC")},
      {"Gr\xFC\xDF"
       "e \x80 5",
       QStringLiteral("Grüße € 5")},
      {"line 1\r\nline 2", QStringLiteral("line 1\r\nline 2")},
      {"\x84quoted\x93 \xA7", QStringLiteral("„quoted“ §")},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(SETCLIPTEXT(c.bytes));
    EXPECT_EQ(board()->text(), c.text) << c.bytes.constData();
    EXPECT_EQ(GETCLIPTEXT(), c.bytes);

    // Text set through Qt must come back as the same bytes, so the conversion is checked in both
    // directions.
    board()->setText(c.text);  // put in by someone else
    EXPECT_EQ(GETCLIPTEXT(), c.bytes) << c.bytes.constData();
  }
}

TEST_F(ClipboardTest, EveryByteButZeroComesBackAsItWent) {
  QByteArray all;
  // All 255 nonzero byte values; zero is left out because the text ends at the first zero byte.
  for (int b = 1; b < 256; ++b) all += char(b);
  ASSERT_TRUE(SETCLIPTEXT(all));
  EXPECT_EQ(GETCLIPTEXT(), all);
}

TEST_F(ClipboardTest, TextEndsAtItsFirstZeroByte) {
  // The explicit length of 17 keeps the zero and everything after it in the array.
  const QByteArray withZero("DL1ABC\0via DK0XYZ", 17);
  ASSERT_TRUE(SETCLIPTEXT(withZero));
  EXPECT_EQ(board()->text(), QStringLiteral("DL1ABC"));
  EXPECT_EQ(GETCLIPTEXT(), QByteArray("DL1ABC"));

  ASSERT_TRUE(OPENCLIPBOARD(0));
  // A leading zero makes the text empty; SETCLIPBOARDDATA returns 0 here just as it does on
  // success, so only the board's text shows the cut.
  EXPECT_EQ(SETCLIPBOARDDATA(QByteArray("\0hidden", 7)), 0);
  EXPECT_EQ(board()->text(), QString());
  EXPECT_TRUE(CLOSECLIPBOARD());

  // A zero put in by Qt cuts the text on the way out as well.
  board()->setText(QStringLiteral("first") + QChar(0) + QStringLiteral("second"));
  EXPECT_EQ(GETCLIPTEXT(), QByteArray("first"));
}

TEST_F(ClipboardTest, ClearLeavesNoText) {
  ASSERT_TRUE(SETCLIPTEXT("73"));
  EXPECT_TRUE(ISCLIPBOARDFORMATAVAILABLE(1));
  EXPECT_TRUE(CLEARCLIP());
  EXPECT_FALSE(ISCLIPBOARDFORMATAVAILABLE(1));
  EXPECT_EQ(GETCLIPTEXT(), QByteArray());
  EXPECT_TRUE(board()->text().isEmpty());
}

TEST_F(ClipboardTest, DataCallsNeedTheClipboardOpen) {
  board()->setText(QStringLiteral("before"));
  // With nothing open, close and empty report false, reads give nothing and writes leave the board
  // unchanged.
  EXPECT_FALSE(CLOSECLIPBOARD());
  EXPECT_FALSE(EMPTYCLIPBOARD());
  EXPECT_EQ(GETCLIPBOARDDATA(), QByteArray());
  EXPECT_EQ(SETCLIPBOARDDATA("after"), 0);
  EXPECT_EQ(board()->text(), QStringLiteral("before")) << "not open: nothing changes";

  ASSERT_TRUE(OPENCLIPBOARD(7));
  // Opening again with the same owner succeeds, yet one close releases it, as the second close
  // returning false shows.
  EXPECT_TRUE(OPENCLIPBOARD(7)) << "the same owner again";
  EXPECT_EQ(GETCLIPBOARDDATA(), QByteArray("before"));
  EXPECT_TRUE(EMPTYCLIPBOARD());
  EXPECT_EQ(GETCLIPBOARDDATA(), QByteArray());
  EXPECT_EQ(SETCLIPBOARDDATA("after"), 0);
  EXPECT_EQ(GETCLIPBOARDDATA(), QByteArray("after"));
  EXPECT_EQ(board()->text(), QStringLiteral("after"));
  EXPECT_TRUE(CLOSECLIPBOARD());
  EXPECT_FALSE(CLOSECLIPBOARD());
  EXPECT_EQ(GETCLIPBOARDDATA(), QByteArray()) << "closed again";
}

TEST_F(ClipboardTest, AnotherOwnerKeepsTheClipboardFromTheWholeHelpers) {
  board()->setText(QStringLiteral("kept"));
  ASSERT_TRUE(OPENCLIPBOARD(42));
  // While owner 42 holds the clipboard, another owner is refused, and the whole helpers fail too
  // because they cannot open it either.
  EXPECT_FALSE(OPENCLIPBOARD(43));
  EXPECT_EQ(GETCLIPTEXT(), QByteArray());
  EXPECT_FALSE(SETCLIPTEXT("lost"));
  EXPECT_FALSE(CLEARCLIP());
  EXPECT_EQ(board()->text(), QStringLiteral("kept"));
  EXPECT_TRUE(OPENCLIPBOARD(42)) << "still held by its owner";

  ASSERT_TRUE(CLOSECLIPBOARD());
  EXPECT_EQ(GETCLIPTEXT(), QByteArray("kept"));
  // GETCLIPTEXT opened and closed by itself once 42 let go, leaving nothing open.
  EXPECT_FALSE(CLOSECLIPBOARD()) << "the whole helpers close what they open";
  EXPECT_TRUE(OPENCLIPBOARD(43));
}

TEST_F(ClipboardTest, FormatsByWhatTheClipboardHolds) {
  // 3, 49999 and -1 are in no case's set, so each must report unavailable whatever the board
  // holds.
  const int formats[] = {1, 2, 7, 8, 13, 15, 16, 17, 3, 49999, -1};
  const struct {
    const char* holds;
    std::function<void()> put;
    std::set<int> available;
  } cases[] = {
      {"nothing", [] { board()->clear(); }, {}},
      {"text", [] { board()->setText(QStringLiteral("x")); }, {1, 7, 13, 16}},
      {"an image",
       [] {
         QImage image(4, 4, QImage::Format_RGB32);
         image.fill(Qt::red);
         board()->setImage(image);
       },
       {2, 8, 17}},
      {"file names",
       [] {
         // setMimeData takes ownership of the data, so it is not deleted here.
         auto* data = new QMimeData;
         data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/mgr.dbf"))});
         board()->setMimeData(data);
       },
       {15}},
  };
  for (const auto& c : cases) {
    c.put();
    for (int f : formats)
      EXPECT_EQ(ISCLIPBOARDFORMATAVAILABLE(f), c.available.count(f) == 1)
          << c.holds << ", format " << f;
    // GETCLIPTEXT has text exactly when format 1 is available.
    EXPECT_EQ(GETCLIPTEXT().isEmpty(), c.available.count(1) == 0) << c.holds;
  }
}

// The window calls on handles of this program's own windows.
TEST(OwnWindowTest, TransparencyByAlpha) {
  QWidget w;
  w.resize(200, 100);
  w.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
  // winId creates the native window, whose handle the helpers take.
  const quintptr h = w.winId();
  ASSERT_EQ(ownWindow(h), w.windowHandle());
  const struct {
    int alpha;
    double opacity;
  } cases[] = {{0, 0.0}, {128, 128 / 255.0}, {255, 1.0}, {1, 1 / 255.0}, {300, 1.0}, {-5, 0.0}};
  for (const auto& c : cases) {
    SETWTRANSPARENT(h, c.alpha);
    EXPECT_NEAR(w.windowHandle()->opacity(), c.opacity, 1e-9) << c.alpha;
  }

  SETWTRANSPARENT(h, 128);
  // Zero, a handle shifted by 1000 and all bits set name no own window, so setting them must leave
  // w at 128/255.
  for (quintptr other : {quintptr(0), h + 1000, ~quintptr(0)}) {
    EXPECT_EQ(ownWindow(other), nullptr) << other;
    SETWTRANSPARENT(other, 0);
  }
  EXPECT_NEAR(w.windowHandle()->opacity(), 128 / 255.0, 1e-9) << "only its own window changes";
}

TEST(OwnWindowTest, ShowKeepsAMinimizedWindowMinimized) {
  QWidget normal, minimized;
  normal.show();
  minimized.showMinimized();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&normal));
  const quintptr hn = normal.winId(), hm = minimized.winId();
  // Both are hidden first, so SHOWWINDOW has to bring each back, keeping the minimized one
  // minimized.
  normal.hide();
  minimized.hide();
  ASSERT_FALSE(normal.isVisible());

  SHOWWINDOW(hn);
  SHOWWINDOW(hm);
  EXPECT_TRUE(normal.isVisible());
  EXPECT_FALSE(normal.isMinimized());
  EXPECT_TRUE(minimized.isVisible());
  EXPECT_TRUE(minimized.isMinimized());
}

TEST(OwnWindowTest, ActivatingCallsMakeTheWindowActive) {
  const struct {
    const char* call;
    void (*fn)(quintptr);
  } cases[] = {{"SETACTIVEWINDOW", SETACTIVEWINDOW},
               {"SETFOREGROUNDWINDOW", SETFOREGROUNDWINDOW},
               {"SETFOCUSWINDOW", SETFOCUSWINDOW},
               {"SHOWWINDOW", SHOWWINDOW}};
  QWidget a, b;
  a.setGeometry(0, 0, 200, 100);
  b.setGeometry(300, 0, 200, 100);
  a.show();
  b.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&a));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&b));
  for (const auto& c : cases) {
    // Making a active before each call means b's activation can only come from the call under
    // test.
    a.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&a)) << c.call;
    c.fn(b.winId());
    EXPECT_TRUE(QTest::qWaitForWindowActive(&b)) << c.call;
    // Handle 0 must leave b the active window.
    c.fn(0);  // no window: nothing happens
    EXPECT_EQ(QApplication::activeWindow(), &b) << c.call;
  }
}

}  // namespace
