#pragma once

#include <gtest/gtest.h>

#include <QDate>
#include <QString>
#include <vector>

#include "app/mform.h"
#include "kit/kit.h"

namespace kovrin::test {

// The main window built once per process, in English, shown and active, for
// tests that drive one window through their cases.
MainForm* sharedForm();
// The program state of a start for the shared window: working folder
// workFolder, English, both date pickers at pickers (without their change
// signals).
void resetSharedForm(const QString& workFolder, const QDate& pickers);
// The run's controls as a start leaves them: both confirmation switches on,
// the results box empty, Run and the output table's browse button off.
void resetRunControls();

// Removes every stored setting. The fixture's test mode keeps them apart
// from the user's own.
void clearStoredSettings();

// Main window tests: the language table filled once per process; each test
// starts from a fresh program state in English with month-first dates and
// no stored settings, boxes scripted and the process exit recorded instead
// of taken. The window is deleted afterwards.
class MainFormFixture : public ::testing::Test {
 protected:
  static void SetUpTestSuite();
  void SetUp() override;
  void TearDown() override;

  // The program state of a start, in English; stored settings stay.
  static void startState();
  // The full-screen client area as start-up would have measured it.
  static void setScreen(int width, int height, double corr);
  // Defines the main window at the start font (10 pt of the system font)
  // and shows it.
  static MainForm* showForm();

  template <class T = QWidget>
  static T* ctl(const char* name) {
    return mForm() ? mForm()->findChild<T*>(QString::fromLatin1(name)) : nullptr;
  }

  kit::Scripted m_kit;
  std::vector<int> m_exits;
};

}  // namespace kovrin::test
