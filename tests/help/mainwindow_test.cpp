/*
 * Checks that F1, the help button and the help menu item all reach one shared help window, and
 * that the about and mail menu items open their targets. The fixture moves the current folder into
 * a temporary one before showing the main window, so the help file lands there.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "app/appstate.h"
#include "common/installation.h"
#include "help/help.h"
#include "support/mainform_fixture.h"

using namespace kovrin;

namespace {

// The main window reaches the help, the about box and the mail.
class MainWindowHelp : public test::MainFormFixture {
 protected:
  void SetUp() override {
    MainFormFixture::SetUp();
    m_old = QDir::currentPath();
    QDir::setCurrent(m_dir.path());
    setInstallationFile(m_dir.filePath("Kovrin.ini"));
    showForm();
  }
  void TearDown() override {
    // Closing the help window and flushing deferred deletes leaves hForm() null for the next test,
    // before the folder and installation file are restored.
    if (QWidget* h = hForm()) h->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    setInstallationFile({});
    QDir::setCurrent(m_old);
    MainFormFixture::TearDown();
  }
  QTemporaryDir m_dir;
  QString m_old;
};

}  // namespace

TEST_F(MainWindowHelp, F1TheHelpButtonAndTheMenuItemOpenOneHelpWindow) {
  mForm()->activateWindow();
  ASSERT_TRUE(QTest::qWaitForWindowActive(mForm()));
  // F1 goes to the focused control when there is one, so the shortcut is tested as a user would
  // press it.
  QTest::keyClick(mForm()->focusWidget() ? mForm()->focusWidget() : mForm(), Qt::Key_F1);
  QWidget* h = hForm();
  ASSERT_NE(h, nullptr);
  EXPECT_TRUE(h->isVisible());
  ctl<QPushButton>("bhelp")->click();
  ctl<QAction>("conhelp")->trigger();
  EXPECT_EQ(hForm(), h);
  // The main window stays usable: the help window is not modal.
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
  EXPECT_TRUE(QFileInfo::exists("Kovrin-Help.rtf"));
}

TEST_F(MainWindowHelp, TheMenuItemsOpenTheAboutBoxAndTheMail) {
  bool seen = false;
  // The zero timer fires inside the about box's modal loop, since trigger() does not return until
  // the box is closed; it checks the box, then closes it.
  QTimer::singleShot(0, [&] {
    seen = abForm() != nullptr && QApplication::activeModalWidget() == abForm();
    if (abForm()) {
      EXPECT_EQ(abForm()->parentWidget(), mForm());
    }
    CLOSEABOUT();
  });
  ctl<QAction>("conabout")->trigger();
  EXPECT_TRUE(seen);
  EXPECT_EQ(abForm(), nullptr);

  ctl<QAction>("conmail")->trigger();
  ASSERT_EQ(m_kit.calls().size(), 1u);
  EXPECT_EQ(m_kit.calls()[0].kind, kit::Scripted::Kind::ShellOpen);
  EXPECT_EQ(m_kit.calls()[0].text,
            "mailto:kovrin-feedback@example.org?cc=&bcc=&subject=Kovrin%20Feedback:");
}
