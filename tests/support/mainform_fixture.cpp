/*
 * Sets up main-window tests: a window built once per process, helpers that return it to its start
 * state between cases, and the MainFormFixture hooks. Standard-path test mode is switched on by a
 * namespace-scope initializer, so it comes before any setting is read. SetUp clears stored
 * settings, resets the program state, sets up help and records process exits in m_exits; TearDown
 * deletes the window and undoes those hooks, so each test shows its own window with showForm.
 */
#include "support/mainform_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTest>

#include "app/appstate.h"
#include "app/layout.h"
#include "app/mainproc.h"
#include "help/help.h"
#include "i18n/lang.h"
#include "kit/datepicker.h"

namespace kovrin::test {

namespace {

// Before anything reads a setting: the settings paths are fixed on first use.
const bool kTestMode = (QStandardPaths::setTestModeEnabled(true), true);

}  // namespace

MainForm* sharedForm() {
  // Built on the first call only; the language table must be filled and set to English before
  // DEFINEMFORM. A failed wait for activation records a failure, but the form is still returned.
  static MainForm* form = [] {
    (void)kTestMode;
    LANGINIT(LangStart{});
    lang().SetLang("EN");
    MainForm* f = DEFINEMFORM();
    f->show();
    f->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(f));
    return f;
  }();
  return form;
}

void resetSharedForm(const QString& workFolder, const QDate& pickers) {
  resetAppState();
  app().APPDIR = workFolder;
  lang().SetLang("EN");
  for (const char* name : {"dpfrom", "dpto"}) {
    auto* p = kit::control<kit::DatePicker>("mForm", name);
    // Blocks the picker's signals so that setting the date starts none of the handlers that react
    // to a change.
    const QSignalBlocker block(p);
    p->setValue(pickers);
  }
}

void resetRunControls() {
  kit::control<QCheckBox>("mForm", "cblotw")->setChecked(true);
  kit::control<QCheckBox>("mForm", "cbeqsl")->setChecked(true);
  kit::control<QLabel>("mForm", "tbres")->setText("    ");
  for (const char* b : {"brun", "beout"}) kit::control<QPushButton>("mForm", b)->setEnabled(false);
}

void clearStoredSettings() {
  // Opens the user-scope native store for these organization and application names; sync writes
  // the clearing out at once, so the next read sees no settings.
  QSettings s(QSettings::NativeFormat, QSettings::UserScope, "Parsek", "Kovrin");
  s.clear();
  s.sync();
}

void MainFormFixture::SetUpTestSuite() {
  (void)kTestMode;
  // A function-local static, so LANGINIT runs only once per process however many suites use the
  // fixture.
  static const bool filled = [] {
    LANGINIT(LangStart{});
    return true;
  }();
  (void)filled;
}

void MainFormFixture::SetUp() {
  clearStoredSettings();
  startState();
  // Help reads the program's state as it does after the start.
  HelpServices s;
  s.context = [] { return helpContextOf(app()); };
  setHelpServices(s);
  // Exit codes are collected instead of ending the test process; the lambda captures this, so
  // TearDown removes the hook before the fixture is destroyed.
  setProcessExit([this](int code) { m_exits.push_back(code); });
}

void MainFormFixture::TearDown() {
  delete mForm();
  setProcessExit(nullptr);
  app().APPLANG = applyStartLanguage(1033);
  clearStoredSettings();
}

void MainFormFixture::startState() {
  resetAppState();
  app().APPLANG = applyStartLanguage(1033);  // English, month-first dates
}

void MainFormFixture::setScreen(int width, int height, double corr) {
  app().SCRWIDTH = width;
  app().SCRHEIGHT = height;
  app().SCRCORR = corr;
}

MainForm* MainFormFixture::showForm() {
  SETFONT(QString(), 10);
  MainForm* f = DEFINEMFORM();
  f->show();
  return f;
}

}  // namespace kovrin::test
