/*
 * Tests two platform helpers: the mapping from locale strings to Windows language ids, and the
 * announcing and finding of windows. The locale table covers encoding and modifier suffixes, the
 * hyphen form, a bare language, and the cases "C", "POSIX", empty and unknown, which give 1033.
 * For the whole suite, the fixture points XDG_RUNTIME_DIR at a temporary folder only the owner can
 * use, so every announcement stays inside it.
 */
#include "platform/instance.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "platform/sysinfo.h"

using namespace kovrin;

namespace {

TEST(LanguageIdTest, WindowsIdsOfLocales) {
  struct Case {
    const char* locale;
    int id;
  };
  const Case cases[] = {
      {"de_DE", 1031},      {"de_CH", 2055}, {"de_AT", 3079}, {"en_US", 1033},
      {"en_GB", 2057},      {"fr_CH", 4108}, {"de-DE", 1031}, {"de_DE.UTF-8", 1031},
      {"de_DE@euro", 1031}, {"de", 1031},    {"C", 1033},     {"POSIX", 1033},
      {"", 1033},           {"xx_YY", 1033}, {"cs_CZ", 1029},
  };
  for (const Case& c : cases) EXPECT_EQ(languageIdForLocale(c.locale), c.id) << c.locale;
}

// The tests find and announce windows in a private runtime folder of their own.
class InstanceTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    s_runtime = std::make_unique<QTemporaryDir>();
    // Owner-only access, as the XDG base directory spec requires of a runtime folder.
    QFile::setPermissions(s_runtime->path(),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("XDG_RUNTIME_DIR", s_runtime->path().toLocal8Bit());
  }
  static void TearDownTestSuite() { s_runtime.reset(); }
  static QString uniqueTitle() {
    // For example "KovrinTest-4711-1", then "-2". The counter keeps each test's title apart from
    // any title an earlier test announced.
    return QStringLiteral("KovrinTest-%1-%2").arg(QCoreApplication::applicationPid()).arg(++s_n);
  }
  static inline std::unique_ptr<QTemporaryDir> s_runtime;
  static inline int s_n = 0;
};

TEST_F(InstanceTest, FindsOnlyAnAnnouncedWindowOfTheSameClassAndTitle) {
  const QString title = uniqueTitle();
  EXPECT_EQ(FINDWINDOW(QString()), 0u);
  EXPECT_EQ(FINDWINDOW(title), 0u);

  auto owner = std::make_unique<QObject>();
  QStringList requests;
  ASSERT_TRUE(
      announceWindow(owner.get(), title, QString(), [&](const QString& r) { requests << r; }));
  // While the first owner lives, the same title cannot be announced again, even with another
  // class.
  EXPECT_FALSE(announceWindow(owner.get(), title, "mForm", nullptr)) << "already held";

  EXPECT_EQ(FINDWINDOW(title, "bForm"), 0u);
  EXPECT_EQ(FINDWINDOW(title + "x", "mForm"), 0u);
  const quintptr h = FINDWINDOW(title, "mForm");  // the empty class above meant mForm
  ASSERT_NE(h, 0u);
  SHOWWINDOW(h);
  SETACTIVEWINDOW(h);
  SETTOPWINDOW(h);
  SETFOREGROUNDWINDOW(h);
  SETFOCUSWINDOW(h);
  // The requests may arrive later, so this polls until all five are in.
  QTRY_COMPARE_WITH_TIMEOUT(requests.size(), 5, 30000);  // a bound for a hang only
  EXPECT_EQ(requests, (QStringList{"show", "activate", "top", "foreground", "focus"}));

  // Destroying the owner withdraws the announcement, which frees the title.
  owner.reset();
  EXPECT_EQ(FINDWINDOW(title), 0u);
  QObject again;
  EXPECT_TRUE(announceWindow(&again, title, QString(), nullptr));
}

}  // namespace
