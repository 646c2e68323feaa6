/*
 * Tests the about box: the text it builds from system facts, the modal window's geometry and
 * controls, how each way of closing it runs the font step, and the mail link taken from the
 * installation file. The About fixture installs HelpServices callbacks that return the test's
 * context, sample facts with user, computer and SQLite version cleared, a counted MySQL version
 * and a counted font reapply; TearDown clears the services and the installation file and resets
 * the language. whileOpen queues its check on a zero-delay timer before calling SHOWABOUT, so the
 * check runs inside the box's modal event loop. Link tests read back the shell-open calls and
 * message boxes recorded by m_kit.
 */
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScopeGuard>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "common/installation.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/kit.h"
#include "platform/sysinfo.h"
#include "support/testutil.h"

using namespace kovrin;

namespace {

// Fixed facts let the text tests compare whole lines: 2893 MHz reads as "2.893GHz", and an empty
// service pack with number 0 gives "Build 19045_, SP0".
AboutFacts sampleFacts() {
  AboutFacts f;
  f.platform = "Windows NT";
  f.system64Bit = true;
  f.cpuMhz = 2893;
  f.osVersion = "Windows 10";
  f.buildNumber = 19045;
  f.servicePack = "";
  f.servicePackNumber = 0;
  f.userName = "anna";
  f.computerName = "SHACK";
  f.sqliteVersion = "3.40.1";
  return f;
}

// Runs a check while the modal about box is open, then closes it.
void whileOpen(std::function<void(QWidget*)> check) {
  // The zero-delay timer fires only once the modal loop started by SHOWABOUT processes events, so
  // the check sees the open box; the close afterwards is skipped when the check has already closed
  // it.
  QTimer::singleShot(0, [check] {
    QWidget* f = abForm();
    if (!f) {
      ADD_FAILURE() << "no about box";
      return;
    }
    check(f);
    if (abForm() && abForm()->isVisible()) CLOSEABOUT();
  });
  SHOWABOUT();
}

class About : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The static guard means LANGINIT runs only the first time SetUpTestSuite is called.
    static const bool filled = [] {
      LANGINIT(LangStart{});
      return true;
    }();
    (void)filled;
  }
  void SetUp() override {
    m_context.language = applyStartLanguage(1033);
    setInstallationFile(m_dir.filePath("Kovrin.ini"));
    HelpServices s;
    s.context = [this] { return m_context; };
    // The box test expects the user, computer and SQLite version to appear even though these facts
    // leave them empty, so the box must fill them from elsewhere.
    s.systemFacts = [] {
      AboutFacts f = sampleFacts();
      f.userName.clear();
      f.computerName.clear();
      f.sqliteVersion.clear();
      return f;
    };
    // Counted so the box test can assert that choosing MySQL without a held connection never asks
    // for the server version.
    s.mysqlServerVersion = [this] {
      ++m_versionAsked;
      return std::optional<unsigned long>(100508);
    };
    // Counted because each close of the box is expected to reapply the font exactly once.
    s.reapplyAppFont = [this] { ++m_fontSteps; };
    setHelpServices(s);
  }
  void TearDown() override {
    setHelpServices({});
    setInstallationFile({});
    applyStartLanguage(1033);
  }

  QTemporaryDir m_dir;
  kit::Scripted m_kit;
  int m_fontSteps = 0;
  int m_versionAsked = 0;
  HelpContext m_context;
};

}  // namespace

TEST(AboutText, NumbersAsTheBoxWritesThem) {
  struct Mysql {
    unsigned long version;
    const char* text;
  };
  // The version splits into two-digit groups: 100508 gives 10, 05 and 08, shown as "10.5.08", so
  // the minor part loses its leading zero while the last part keeps it.
  for (const Mysql m : {Mysql{50732, "5.7.32"}, Mysql{80023, "8.0.23"}, Mysql{100508, "10.5.08"},
                        Mysql{110201, "11.2.01"}, Mysql{0, "0.0.00"}})
    EXPECT_EQ(mysqlVersionText(m.version), m.text) << m.version;
  struct Cpu {
    int mhz;
    const char* text;
  };
  // Megahertz are shown as GHz with three decimals; 123456 would need seven characters
  // ("123.456"), so it is expected to be marked with six asterisks.
  for (const Cpu c : {Cpu{2893, "2.893"}, Cpu{800, "0.800"}, Cpu{0, "0.000"}, Cpu{12345, "12.345"},
                      Cpu{123456, "******"}})
    EXPECT_EQ(cpuGhzText(c.mhz), c.text) << c.mhz;
}

TEST(AboutText, LinesForTheSqliteAndTheMysqlCase) {
  // An installation file in a folder that does not exist makes the text use the built-in feedback
  // address.
  setInstallationFile(QDir::temp().filePath("kovrin-no-such-ini/Kovrin.ini"));
  AboutFacts f = sampleFacts();
  const QString sqliteOnly = aboutText(f);
  EXPECT_TRUE(sqliteOnly.endsWith("\r\n\r\n\r\n"));
  const QStringList lines = sqliteOnly.split("\r\n");
  // Splitting on CR LF leaves an empty piece after the final terminator, hence 14 pieces.
  ASSERT_EQ(lines.size(), 14);  // thirteen lines, each ended by CR LF
  EXPECT_TRUE(lines[0].startsWith("Kovrin v1.4.1.0 "));
  EXPECT_TRUE(lines[0].contains("kovrin-feedback@example.org"));
  EXPECT_EQ(lines[2], "Platform:\tWindows NT, 64Bit  @2.893GHz");
  // The service pack text follows "Build 19045_" directly, so an empty one leaves the underscore
  // just before ", SP0".
  EXPECT_EQ(lines[3], "OS:\tWindows 10, Build 19045_, SP0");
  EXPECT_EQ(lines[4], "User:\tanna@SHACK");
  EXPECT_EQ(lines[5], "SQLite3-Version: 3.40.1");
  EXPECT_EQ(lines[6], "");
  EXPECT_TRUE(lines[7].startsWith("Developed with free ") && lines[7].endsWith(" and"));
  EXPECT_TRUE(lines[8].startsWith("Qt 6"));
  EXPECT_TRUE(lines[9].startsWith("Compiler: ") && lines[9].size() > 12);
  EXPECT_EQ(lines[10], "Multithread-Support: Yes");
  EXPECT_EQ(lines[11], "");
  EXPECT_EQ(lines[12], "");

  // The second case flips to 32 bits, adds a service pack and sets a MySQL version, which extends
  // the SQLite line.
  f.system64Bit = false;
  f.servicePack = "Service Pack 1";
  f.servicePackNumber = 1;
  f.mysqlServerVersion = 50732;
  const QStringList mysql = aboutText(f).split("\r\n");
  EXPECT_EQ(mysql[2], "Platform:\tWindows NT, 32Bit  @2.893GHz");
  EXPECT_EQ(mysql[3], "OS:\tWindows 10, Build 19045_Service Pack 1, SP1");
  EXPECT_EQ(mysql[5], "SQLite3-Version: 3.40.1     MySQL-Version: 5.7.32");
  setInstallationFile({});
}

TEST_F(About, TheBoxShowsTheFactsAndItsControls) {
  // With this correction the box width is int(1920 * 0.7956 * 0.33) = 504 and the height int(1057
  // * 0.52) = 549.
  m_context.screenWidth = 1920;
  m_context.screenHeight = 1057;
  m_context.screenCorr = 841.0 / 1057;
  struct Case {
    bool useMySql;
    bool expectMysql;
    int points;  // the application font's size; 0: as it is
  };
  // The MySQL backend without a held connection shows only the SQLite version.
  const QFont appFont = QApplication::font();
  // The guard puts the application font back even when an assertion inside the loop fails.
  const auto restore = qScopeGuard([&] { QApplication::setFont(appFont); });
  // At a large application font as well: the text still fits above the logos.
  for (const Case c : {Case{false, false, 0}, Case{true, false, 0}, Case{false, false, 18}}) {
    if (c.points) QApplication::setFont(QFont(appFont.family(), c.points));
    m_context.useMySql = c.useMySql;
    whileOpen([&](QWidget* f) {
      EXPECT_TRUE(f->isModal());
      EXPECT_EQ(f->windowTitle(), "Kovrin - About...");
      // With W = 504 and H = 549, the close button is expected at x = 202 and y = int(473.2) =
      // 473.
      const double W = int(1920 * 841.0 / 1057 * 0.33), H = int(1057 * 0.52);
      EXPECT_EQ(f->frameGeometry().size(), QSize(int(W), int(H)));
      auto* text = f->findChild<QLabel*>("lblab");
      auto* close = f->findChild<QPushButton*>("babclose");
      ASSERT_TRUE(text && close && f->findChild<QLabel*>("lbldev"));
      EXPECT_EQ(close->text(), "Close");
      EXPECT_EQ(f->focusWidget(), close);
      EXPECT_EQ(text->geometry(), QRect(20, 10, int(0.9 * W), int(0.6 * H)));
      EXPECT_EQ(close->geometry(), QRect(int(W / 2 - 50), int(0.862 * H), 100, 25));
      auto* rt = f->findChild<QLabel*>("hlruntime");
      auto* gui = f->findChild<QLabel*>("hlguikit");
      ASSERT_TRUE(rt && gui);
      EXPECT_EQ(rt->geometry(), QRect(int(W / 2 - 177), int(0.56 * H), 244, 80));
      // The second logo starts 274 pixels right of the first, which is 244 wide, leaving a
      // 30-pixel gap.
      EXPECT_EQ(gui->geometry(), QRect(int(W / 2 - 177 + 274), int(0.56 * H), 80, 80));
      EXPECT_EQ(text->toolTip(), "Send a feedback or support mail to the author.");
      const QString shown = text->text();
      EXPECT_TRUE(shown.contains("Platform:\tWindows NT, 64Bit  @2.893GHz\n"));
      EXPECT_TRUE(shown.contains(QString("SQLite3-Version: ") + sqlite3_libversion()));
      EXPECT_EQ(shown.contains("MySQL-Version"), c.expectMysql);
      EXPECT_FALSE(shown.contains("User:\t@"));  // the user and computer are filled in
      // All lines above the logos, none past the edge.
      const QRect need = QFontMetrics(text->font())
                             .boundingRect(QRect(0, 0, text->width(), 100000),
                                           Qt::AlignLeft | Qt::TextExpandTabs, shown);
      EXPECT_LE(need.width(), text->width());
      EXPECT_LE(text->y() + need.height(), rt->y());
      if (c.points) {
        // At 18 points the label's font must be smaller than the application font for the text to
        // fit.
        EXPECT_LT(text->font().pointSizeF(), c.points);
      }
    });
    // Once whileOpen returns, the modal loop has ended and no about box remains.
    EXPECT_EQ(abForm(), nullptr);
  }
  EXPECT_EQ(m_versionAsked, 0);
  // Three openings and closings make three font steps.
  EXPECT_EQ(m_fontSteps, 3);
}

// The system's own lines, from the system helpers: the bit width of the
// system, and off Windows no service pack, since the version record has no
// Windows version (major 0), which gives none.
TEST_F(About, TheSystemLinesTellTheTruth) {
  // With no systemFacts callback, the box takes its facts from the real system helpers.
  HelpServices s = helpServices();
  s.systemFacts = nullptr;
  setHelpServices(s);
  whileOpen([](QWidget* f) {
    const QStringList lines = f->findChild<QLabel*>("lblab")->text().split('\n');
    ASSERT_GE(lines.size(), 5);
#if defined(Q_OS_WIN)
    EXPECT_TRUE(lines[2].startsWith("Platform:\tWinNT, ")) << lines[2].toStdString();
#else
    EXPECT_TRUE(lines[2].startsWith("Platform:\tUnix, ")) << lines[2].toStdString();
    EXPECT_EQ(lines[3], "OS:\t" + QSysInfo::prettyProductName() + ", Build " +
                            QString::number(GETBUILDNUMBER()) + "_, SP0");
#endif
    // A 64-bit program runs on nothing but a 64-bit system.
    if (QSysInfo::WordSize == 64) {
      // Only checked for a 64-bit build, since a 32-bit program may run on either system width.
      EXPECT_TRUE(lines[2].contains(", 64Bit  @")) << lines[2].toStdString();
    }
    EXPECT_TRUE(lines[2].endsWith("GHz"));
  });
}

TEST_F(About, EveryWayOfClosingRunsTheFontStepOnce) {
  struct Case {
    const char* name;
    std::function<void(QWidget*)> close;
  };
  // Each entry closes the box a different way; all must leave the same single font step.
  const Case cases[] = {
      {"closeButton", [](QWidget* f) { f->findChild<QPushButton*>("babclose")->click(); }},
      {"escape",
       [](QWidget* f) { QTest::keyClick(f->findChild<QPushButton*>("babclose"), Qt::Key_Escape); }},
      {"closeBox", [](QWidget* f) { f->close(); }},
      {"CLOSEABOUT", [](QWidget*) { CLOSEABOUT(); }},
  };
  for (const Case& c : cases) {
    // The count is checked inside the callback, right after the close and before the modal loop
    // exits, and again afterwards, so a second step at teardown would also fail.
    m_fontSteps = 0;
    whileOpen([&](QWidget* f) {
      c.close(f);
      EXPECT_EQ(m_fontSteps, 1) << c.name;
    });
    EXPECT_EQ(abForm(), nullptr) << c.name;
    EXPECT_EQ(m_fontSteps, 1) << c.name;
  }
}

TEST_F(About, ClickingTheTextStartsTheMailAndFocusesClose) {
  whileOpen([&](QWidget* f) {
    auto* close = f->findChild<QPushButton*>("babclose");
    // Focusing the logo first proves that the click on the text is what moves focus to Close.
    f->findChild<QWidget*>("hlguikit")->setFocus();  // somewhere else first
    QTest::mouseClick(f->findChild<QLabel*>("lblab"), Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_EQ(f->focusWidget(), close);
    QTest::mouseClick(f->findChild<QLabel*>("hlruntime"), Qt::LeftButton);
    QTest::mouseClick(f->findChild<QLabel*>("hlguikit"), Qt::LeftButton);
  });
  const auto& calls = m_kit.calls();
  // The three clicks give three shell opens, in order: the mail link, the runtime logo and the GUI
  // kit logo.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(calls[0].text,
            "mailto:kovrin-feedback@example.org?cc=&bcc=&subject=Kovrin%20Feedback:");
  EXPECT_TRUE(calls[1].text.startsWith("https://"));
  EXPECT_EQ(calls[2].text, "https://www.qt.io/");
}

TEST_F(About, TheMailGoesToTheInstallationsAddress) {
  struct Case {
    const char* ini;
    const char* link;
  };
  // A blank address falls back to the built-in one; in the last case '?', '&' and '#' are
  // percent-encoded so the configured text cannot add query fields.
  const Case cases[] = {
      {nullptr, "mailto:kovrin-feedback@example.org?cc=&bcc=&subject=Kovrin%20Feedback:"},
      {"[Installation]\r\nFeedbackAddress=dl1abc@example.net\r\n",
       "mailto:dl1abc@example.net?cc=&bcc=&subject=Kovrin%20Feedback:"},
      {"[Installation]\r\nFeedbackAddress=  \r\n",
       "mailto:kovrin-feedback@example.org?cc=&bcc=&subject=Kovrin%20Feedback:"},
      // Nothing in the address can add fields of its own to the mail.
      {"[Installation]\r\nFeedbackAddress=\"a@example.net?bcc=spy@example.com&x=#\"\r\n",
       "mailto:a@example.net%3Fbcc=spy@example.com%26x=%23?cc=&bcc=&subject=Kovrin%20Feedback:"},
  };
  for (const Case& c : cases) {
    // Removing the file each round makes the case without an ini really read no file.
    QFile::remove(installationFile());
    if (c.ini) {
      ASSERT_TRUE(test::writeFile(installationFile(), c.ini));
    }
    m_kit.clear();
    SENDAUTHMAIL();
    ASSERT_EQ(m_kit.calls().size(), 1u);
    EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
    EXPECT_EQ(m_kit.calls()[0].text, c.link);
  }
  // No mail program: nothing is reported.
  m_kit.clear();
  // When the shell open fails, no message box is expected.
  m_kit.shellOpenResult = false;
  SENDAUTHMAIL();
  EXPECT_TRUE(m_kit.boxes().empty());
}
