#include <gtest/gtest.h>

#include <QApplication>

// GUI tests: one QApplication for the process, on the platform the test
// runner sets (offscreen).
int main(int argc, char** argv) {
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
