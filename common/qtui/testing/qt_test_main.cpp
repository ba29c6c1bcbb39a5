// main() of the Qt test programs: GoogleTest with a QApplication that lives
// for the whole run. Without a QT_QPA_PLATFORM in the environment the tests
// run on the offscreen platform, so listing and running them needs no
// display (ctest sets it too).
#include <gtest/gtest.h>

#include <QApplication>
#include <QtGlobal>

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
  }
  testing::InitGoogleTest(&argc, argv);
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
