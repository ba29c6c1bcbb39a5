#include "keyledger/dialogs/countdown_watch.h"

#include <gtest/gtest.h>

namespace kex::keyledger::dialogs {
namespace {

TEST(CountdownWatchTest, WithoutSecondsNothingRuns) {
  CountdownWatch w(0, 30);
  w.Begin();
  EXPECT_FALSE(w.countdown_running());
  for (int i = 0; i < 100; ++i) w.IdleTick();
  EXPECT_FALSE(w.countdown_running());
  EXPECT_FALSE(w.CountdownTick());
}

TEST(CountdownWatchTest, RunsDownToACancelAfterItsSeconds) {
  CountdownWatch w(3, 0);
  w.Begin();
  EXPECT_TRUE(w.countdown_running());
  EXPECT_EQ(w.remaining(), 3);
  EXPECT_FALSE(w.CountdownTick());
  EXPECT_EQ(w.remaining(), 2);
  EXPECT_FALSE(w.CountdownTick());
  EXPECT_TRUE(w.CountdownTick());
  EXPECT_FALSE(w.countdown_running());
}

// Count-down 10, idle 30: it runs from the start; the focus the dialog gives
// itself does not stop it; typing does; 30 quiet seconds start it again.
TEST(CountdownWatchTest, ActivityStopsItAndIdlenessStartsItAgain) {
  CountdownWatch w(10, 30);
  w.Begin();
  w.Activity(/*always=*/false);  // the automatic focus
  EXPECT_TRUE(w.countdown_running());
  w.Activity(/*always=*/false);  // typing
  EXPECT_FALSE(w.countdown_running());
  w.IdleTick();  // sees the activity and starts counting afresh
  for (int s = 1; s < 30; ++s) {
    w.IdleTick();
    ASSERT_FALSE(w.countdown_running()) << s;
  }
  w.IdleTick();
  EXPECT_TRUE(w.countdown_running());
  EXPECT_EQ(w.remaining(), 10);
  // Activity while it runs again: the counter was cleared, so a conditional
  // event does not stop it, an unconditional one does.
  w.Activity(/*always=*/false);
  EXPECT_TRUE(w.countdown_running());
  w.Activity(/*always=*/true);
  EXPECT_FALSE(w.countdown_running());
}

TEST(CountdownWatchTest, StoppedWatchesStayStopped) {
  CountdownWatch w(5, 2);
  w.Begin();
  w.StopAll();
  for (int i = 0; i < 10; ++i) w.IdleTick();
  EXPECT_FALSE(w.countdown_running());
  w.StopIdleWatch();
  w.RestartIdleWatch();  // after a message: counts from 0 again
  w.IdleTick();
  EXPECT_FALSE(w.countdown_running());
  w.IdleTick();
  EXPECT_TRUE(w.countdown_running());
}

}  // namespace
}  // namespace kex::keyledger::dialogs
