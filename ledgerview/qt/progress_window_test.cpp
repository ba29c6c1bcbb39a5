/*
 * Tests the progress window's caption percentages, that its owner is disabled only while it is
 * open, that Step runs queued events, and that Cancel is recorded and signalled.
 */
#include "ledgerview/qt/progress_window.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMetaObject>
#include <QPushButton>
#include <QSignalSpy>

namespace kex::ledgerview {
namespace {

TEST(ProgressWindowTest, CaptionShowsThePercentage) {
  // Each case gives the range, the steps taken and the expected caption. A zero range stays at 0%
  // however many steps run, and 1 of 3 rounds down to 33%.
  const struct {
    int upper;
    int steps;
    const char* caption;
  } cases[] = {
      {0, 0, "Progress ( 0% )"},  {0, 3, "Progress ( 0% )"},   {4, 0, "Progress ( 0% )"},
      {4, 1, "Progress ( 25% )"}, {3, 1, "Progress ( 33% )"},  {4, 4, "Progress ( 100% )"},
      {4, 9, "Progress ( 100% )"},  // steps past the range stop at its end
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.caption);
    ProgressWindow window(nullptr);
    window.SetRange(c.upper);
    for (int i = 0; i < c.steps; ++i) window.Step();
    EXPECT_EQ(window.windowTitle(), c.caption);
  }
}

TEST(ProgressWindowTest, CaptionTextIsNeverAFormat) {
  // A caption full of printf markers must appear as typed, with only the percentage filled in.
  ProgressWindow window(nullptr, "%s %d%%");
  window.SetRange(2);
  window.Step();
  EXPECT_EQ(window.windowTitle(), "%s %d%% ( 50% )");
}

TEST(ProgressWindowTest, OwnerIsDisabledWhileShown) {
  QWidget owner;
  // A visible owner with known geometry, so the centring can be checked.
  owner.setGeometry(100, 100, 1020, 720);
  owner.show();
  {
    ProgressWindow window(&owner);
    window.SetText("Opening the event databases, please wait...");
    window.Open();
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isWindow());
    EXPECT_FALSE(owner.isEnabled());
    EXPECT_TRUE(window.isEnabled());
    EXPECT_EQ(window.width(), ProgressWindow::kWidth);
    // A 1-pixel tolerance, since halving odd sizes rounds.
    EXPECT_NEAR(window.geometry().center().x(), owner.frameGeometry().center().x(), 1);
    EXPECT_NEAR(window.geometry().center().y(), owner.frameGeometry().center().y(), 1);
    EXPECT_EQ(window.findChild<QLabel*>("progress_text")->text(), "Opening the event databases, please wait...");
    EXPECT_EQ(window.findChild<QPushButton*>("progress_cancel")->text(), " Cancel ");

    window.Close();
    EXPECT_TRUE(owner.isEnabled());
    EXPECT_FALSE(window.isVisible());
    // Reopening after Close disables the owner again; the scope end then destroys the window while
    // it is open.
    window.Open();
    EXPECT_FALSE(owner.isEnabled());
  }
  // Destroying an open window gives the owner back.
  EXPECT_TRUE(owner.isEnabled());
}

TEST(ProgressWindowTest, StepRunsPendingEvents) {
  ProgressWindow window(nullptr);
  window.SetRange(10);
  bool ran = false;
  // A queued call runs only when events are processed, so it shows that Step processes them.
  QMetaObject::invokeMethod(&window, [&] { ran = true; }, Qt::QueuedConnection);
  EXPECT_FALSE(ran);
  window.Step();
  EXPECT_TRUE(ran);
}

TEST(ProgressWindowTest, CancelIsRecorded) {
  QWidget owner;
  ProgressWindow window(&owner);
  QSignalSpy spy(&window, &ProgressWindow::cancelRequested);
  window.Open();
  EXPECT_FALSE(window.cancelled());
  // The click sets cancelled() and emits cancelRequested once; stopping the job is left to its
  // receiver.
  window.findChild<QPushButton*>("progress_cancel")->click();
  EXPECT_TRUE(window.cancelled());
  EXPECT_EQ(spy.count(), 1);
}

}  // namespace
}  // namespace kex::ledgerview
