// The exports where no spreadsheet application answers: the boxes they end
// with, and the browse's state afterwards.

#include "browser/export/export.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "i18n/lang.h"
#include "kit/kit.h"
#include "support/testutil.h"
#include "tablesource.h"

using namespace kovrin;

namespace {

class ExportFailTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LANGINIT(LangStart{});
    ASSERT_TRUE(m_dir.isValid());
    m_file = std::filesystem::path(m_dir.filePath("mgr.dbf").toStdString());
    ASSERT_TRUE(test::makeTable(m_file, {{"RUFZEICHEN", 'C', 12, 0}, {"MANAGER", 'C', 12, 0}},
                                {{"DL1ABC", "W1XYZ"}, {"F5AAA", "F6BBB"}}, {1}));
    ASSERT_TRUE(m_table.open(m_file));
    m_saved = calcSettings();
  }
  void TearDown() override {
    setCalcSettings(m_saved);
    m_table.close();
  }

  // Runs one export command and checks what every outcome leaves behind.
  void expectBox(const std::function<void(test::TableSource&)>& run, const QString& text,
                 const QString& title) {
    kit::Scripted k;
    test::TableSource src(m_table);
    run(src);
    ASSERT_EQ(k.boxes().size(), 1u);
    EXPECT_EQ(k.boxes()[0].text, text);
    EXPECT_EQ(k.boxes()[0].title, title);
    EXPECT_EQ(k.boxes()[0].icon, kit::Icon::Stop);
    EXPECT_EQ(k.boxes()[0].buttons, kit::Buttons::Ok);
    EXPECT_EQ(kit::window(kWaitProgWindowName), nullptr);
    EXPECT_FALSE(m_table.hideDeleted());
    EXPECT_EQ(src.refreshes, 1);
    EXPECT_EQ(src.focuses, 1);
    EXPECT_FALSE(src.hideDeletedAtRefresh);
  }

  QTemporaryDir m_dir;
  std::filesystem::path m_file;
  dbf::Table m_table;
  CalcSettings m_saved;
};

const QString kNoOfficeText =
    "Error: OpenOffice not available.\r\nCould not start service manager.";

TEST_F(ExportFailTest, ExcelIsNotAvailableHere) {
#ifdef Q_OS_WIN
  GTEST_SKIP() << "Excel may be installed on Windows";
#endif
  expectBox([&](test::TableSource& s) { EXTOEXCEL(s, "/data/mgr.dbf"); }, "MS Excel not available.",
            "Error");
}

// Each way the office can be missing ends in the service manager's box.
TEST_F(ExportFailTest, MissingOfficeGivesTheServiceManagerBox) {
  struct Case {
    const char* name;
    CalcSettings settings;
  };
  CalcSettings noPlugin;
  noPlugin.pluginFile = m_dir.filePath("libkovrin_calc.so");
  CalcSettings notAPlugin;
  notAPlugin.pluginFile = m_dir.filePath("fake.so");
  test::writeFile(notAPlugin.pluginFile, "not a library");
  CalcSettings noOffice;
  noOffice.pluginFile = KOVRIN_CALC_PLUGIN;
  noOffice.officeProgram = m_dir.filePath("libreoffice/program/soffice");
  // An office that starts but never answers: the export gives up in time.
  CalcSettings silentOffice;
  silentOffice.pluginFile = KOVRIN_CALC_PLUGIN;
  silentOffice.officeProgram = "/bin/true";
  silentOffice.connectTimeoutMs = 1500;
  for (const Case& c : std::vector<Case>{{"no plugin", noPlugin},
                                         {"not a plugin", notAPlugin},
                                         {"office not installed", noOffice},
                                         {"office never answers", silentOffice}}) {
    SCOPED_TRACE(c.name);
    setCalcSettings(c.settings);
    QElapsedTimer clock;
    clock.start();
    expectBox([&](test::TableSource& s) { EXTOOPENOFFICE(s, "/data/mgr.dbf"); }, kNoOfficeText,
              "Error");
    // Well below the office's own wait of 60 s, and far above a slow run.
    EXPECT_LT(clock.elapsed(), 40000);
  }
}

#ifndef Q_OS_WIN
// An office that fails as it starts: the box comes once it has ended, not
// when the wait for it is up, and meanwhile the windows paint while no
// input reaches them.
TEST_F(ExportFailTest, AnOfficeThatFailsToStartIsNoticedAtOnce) {
  if (QString(KOVRIN_CALC_PLUGIN).isEmpty()) GTEST_SKIP() << "built without the Calc plugin";
  struct Case {
    const char* name;
    const char* script;
    bool waits;  // long enough to see the windows paint
  };
  const Case cases[] = {
      {"ends with 1 at once", "exit 1", false},
      {"crashes", "kill -SEGV $$", false},
      {"ends with 1 after a while", "sleep 2; exit 1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const QString office = m_dir.filePath("soffice");
    test::writeFile(office, QByteArray("#!/bin/sh\n") + c.script + "\n");
    QFile::setPermissions(office, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    CalcSettings s;
    s.pluginFile = KOVRIN_CALC_PLUGIN;
    s.officeProgram = office;  // with the usual time to wait for it
    setCalcSettings(s);

    // A window below the export, painted and typed into while it waits.
    QLineEdit below;
    below.show();
    int paints = 0;
    struct Painted : QObject {
      int& n;
      explicit Painted(int& count) : n(count) {}
      bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++n;
        return false;
      }
    } painted(paints);
    below.installEventFilter(&painted);
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
      ++ticks;
      below.update();
      if (kit::window(kWaitProgWindowName)) QTest::keyClick(below.windowHandle(), 'x');
    });
    tick.start(50);

    QElapsedTimer clock;
    clock.start();
    expectBox([&](test::TableSource& src) { EXTOOPENOFFICE(src, "/data/mgr.dbf"); }, kNoOfficeText,
              "Error");
    const qint64 took = clock.elapsed();
    tick.stop();
    EXPECT_LT(took, 40000) << "the wait for the office is 60 s";
    if (c.waits) {
      EXPECT_GE(took, 1900);
      EXPECT_GE(ticks, 10);
      EXPECT_GE(paints, 5);
    }
    EXPECT_EQ(below.text(), "") << "no key got through";
  }
}
#endif

// A locked browse exports nothing and shows nothing; the browse still gets
// its refresh and focus.
TEST_F(ExportFailTest, LockedBrowseExportsNothing) {
  for (const bool excel : {true, false}) {
    kit::Scripted k;
    test::TableSource src(m_table);
    src.setLocked(true);
    int records = 0;
    src.onRecord = [&] { ++records; };
    if (excel)
      EXTOEXCEL(src, "x.dbf");
    else
      EXTOOPENOFFICE(src, "x.dbf");
    EXPECT_TRUE(k.boxes().empty());
    EXPECT_EQ(records, 0);
    EXPECT_EQ(src.refreshes, 1);
    EXPECT_EQ(src.focuses, 1);
    EXPECT_FALSE(m_table.hideDeleted());
  }
}

// The box texts stay English whatever the language.
TEST_F(ExportFailTest, BoxesAreEnglishInGerman) {
  lang().SetLang("DE");
  CalcSettings s;
  s.pluginFile = m_dir.filePath("none.so");
  setCalcSettings(s);
  expectBox([&](test::TableSource& src) { EXTOOPENOFFICE(src, "a.dbf"); }, kNoOfficeText, "Error");
  lang().SetLang("EN");
}

}  // namespace
