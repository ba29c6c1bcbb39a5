#include "keyledger/store/sweep_thread.h"

#include <gtest/gtest.h>

#include <atomic>

#include "keyledger/store/store_test_support.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger {
namespace {

using std::chrono::milliseconds;
using store_testing::OpenTestButler;
using store_testing::TestAccount;
using store_testing::TestFirstRun;

TEST(SweepThreadTest, WaitAfterAPassCountsMinutesLeftInTheDayIn3600MsUnits) {
  const struct {
    uint16_t hour;
    uint16_t minute;
    long long ms;
  } kCases[] = {
      {0, 0, 1441LL * 3600},
      {12, 30, (1441LL - 750) * 3600},
      {23, 59, 2LL * 3600},
  };
  for (const auto& c : kCases) {
    platform::SystemTime t{2024, 6, 1, 1, c.hour, c.minute, 59, 999};
    EXPECT_EQ(SweepThread::WaitAfterPass(t), milliseconds(c.ms)) << c.hour << ":" << c.minute;
  }
}

TEST(SweepThreadTest, FirstPassRunsAtOnceDisablesExpiredAccountsAndSaves) {
  kex::testing::TempRoot temp;
  Result<platform::TimePoint> start =
      platform::FromLocalSystemTime(platform::SystemTime{2024, 6, 0, 10, 8, 0, 0, 0});
  ASSERT_TRUE(start.ok());
  platform::FakeClock clock(*start);
  std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root(), &clock);
  ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);

  AccountRecord settings{};
  settings.flags = kFlagValidUntil;
  settings.valid_until = {2024, 6, 10};
  settings.last_use.year = 0xFFFF;
  AccountInfo expiring = TestAccount("expiring");
  expiring.settings = SettingsOf(settings);
  ASSERT_EQ(butler->AddAccount(expiring), StoreResult::kOk);
  ASSERT_TRUE(butler->Save().ok());

  std::atomic<int> hook_day{0};
  SweepThread sweep(*butler, clock, [&](const platform::SystemTime& now) { hook_day = now.day; });
  sweep.Start();
  ASSERT_TRUE(sweep.WaitForPasses(1, std::chrono::seconds(10)));
  EXPECT_EQ(hook_day.load(), 10);
  EXPECT_TRUE(butler->IsDisabled(butler->FindAccount("expiring")));
  EXPECT_FALSE(butler->IsDisabled(butler->FindAccount("admin")));
  EXPECT_FALSE(butler->dirty());  // the pass saved its change

  // The thread now waits (1441 - 480) * 3.6 s; stopping ends that wait.
  const auto before = std::chrono::steady_clock::now();
  EXPECT_TRUE(sweep.Stop());
  EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(5));
  EXPECT_EQ(sweep.passes(), 1);
  EXPECT_FALSE(sweep.Stop());
}

}  // namespace
}  // namespace kex::keyledger
