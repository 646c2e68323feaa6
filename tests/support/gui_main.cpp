#include <gtest/gtest.h>

#include <QApplication>

// GUI tests: one QApplication for the process, on the offscreen platform
// unless the environment names another (test discovery runs without the
// test environment).
int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
