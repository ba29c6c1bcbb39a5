#include "platform/named_event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;

TEST(NamedEventTest, ManualResetReleasesEveryWaiterUntilReset) {
  testing::TempRoot temp;
  Result<NamedEvent> e = NamedEvent::Create(temp.root(), "R_SERVER_KEYLEDGER_N_UNPASS",
                                            NamedEvent::ResetMode::kManual, false);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->Wait(milliseconds(0)), WaitResult::kTimedOut);
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i) {
    waiters.emplace_back([&] {
      if (e->Wait(milliseconds(5000)) == WaitResult::kSignaled) ++released;
    });
  }
  std::this_thread::sleep_for(milliseconds(20));
  e->Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 3);
  EXPECT_EQ(e->Wait(milliseconds(0)), WaitResult::kSignaled);  // stays set
  e->Reset();
  EXPECT_EQ(e->Wait(milliseconds(10)), WaitResult::kTimedOut);
}

TEST(NamedEventTest, AutoResetReleasesOneWaiterPerSet) {
  testing::TempRoot temp;
  Result<NamedEvent> e = NamedEvent::Create(temp.root(), "auto", NamedEvent::ResetMode::kAuto, true);
  ASSERT_TRUE(e.ok());
  EXPECT_EQ(e->Wait(milliseconds(0)), WaitResult::kSignaled);  // created set
  EXPECT_EQ(e->Wait(milliseconds(0)), WaitResult::kTimedOut);  // and consumed

  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 2; ++i) {
    waiters.emplace_back([&] {
      if (e->Wait(milliseconds(300)) == WaitResult::kSignaled) ++released;
    });
  }
  std::this_thread::sleep_for(milliseconds(20));
  e->Set();
  for (auto& t : waiters) t.join();
  EXPECT_EQ(released, 1);
}

TEST(NamedEventTest, OpenExistingAndKindsAreKept) {
  testing::TempRoot temp;
  EXPECT_TRUE(NamedEvent::OpenExisting(temp.root(), "none").status().IsNotFound());
  Result<NamedEvent> a = NamedEvent::Create(temp.root(), "e", NamedEvent::ResetMode::kManual, true);
  Result<NamedEvent> b = NamedEvent::Create(temp.root(), "e", NamedEvent::ResetMode::kAuto, false);
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_TRUE(b->existed());
  EXPECT_EQ(b->reset_mode(), NamedEvent::ResetMode::kManual);
  EXPECT_EQ(b->Wait(milliseconds(0)), WaitResult::kSignaled);
}

TEST(NamedEventTest, SetInOneProcessWakesAnother) {
  testing::TempRoot temp;
  Result<NamedEvent> e = NamedEvent::Create(temp.root(), "cross", NamedEvent::ResetMode::kAuto, false);
  ASSERT_TRUE(e.ok());
  ChildProcess child = ChildProcess::Start([&](ChildProcess& self) {
    Result<NamedEvent> mine = NamedEvent::OpenExisting(temp.root(), "cross");
    if (!mine.ok()) return 2;
    self.Signal();
    return mine->Wait(milliseconds(10000)) == WaitResult::kSignaled ? 0 : 1;
  });
  ASSERT_TRUE(child.WaitSignal());
  e->Set();
  EXPECT_EQ(child.Wait(), 0);
}

}  // namespace
}  // namespace kex::platform
