/*
 * Tests PeriodDialogModel with a registry in a temporary root. It checks the 62-day limit on OK
 * and the clamping of the two dates. It also checks that the type and folders come from the
 * registry, while a chosen folder stays in memory only.
 */
#include "ledgerview/core/period_model.h"

#include <gtest/gtest.h>

#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono;

class PeriodModelTest : public ::testing::Test {
 protected:
  PeriodModelTest() {
    auto reg = platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine);
    EXPECT_TRUE(reg.ok());
    registry_ = std::move(*reg);
  }
  kex::testing::TempRoot temp_;
  std::unique_ptr<platform::Registry> registry_;
};

constexpr year_month_day kToday = 2026y / May / 20;

TEST_F(PeriodModelTest, PeriodsOfUpTo62DaysAreTaken) {
  struct Case {
    year_month_day start, end;
    bool taken;
  };
  const Case cases[] = {
      {2026y / March / 1, 2026y / March / 1, true},
      {2026y / March / 1, 2026y / May / 1, true},   // 61 days apart: 62 days
      {2026y / March / 1, 2026y / May / 2, false},  // 63 days
  };
  for (const Case& c : cases) {
    // Each case gets fresh folders and a fresh model, so no clamp from an earlier case carries
    // over.
    LogFolders folders(*registry_, "/log");
    PeriodDialogModel model(*registry_, folders, kToday);
    model.SetStart(c.start);
    // Every end here is before kToday, so the end is never capped and a refusal can come only from
    // the period length.
    model.SetEnd(c.end);
    model.SetStart(c.start);
    auto out = model.Ok({});
    EXPECT_EQ(out.choice.has_value(), c.taken);
    if (c.taken) {
      EXPECT_EQ(out.choice->start, c.start);
      EXPECT_EQ(out.choice->end, c.end);
      EXPECT_TRUE(out.refusal.empty());
    } else {
      // With an empty lookup, the refusal is the built-in English text.
      EXPECT_EQ(out.refusal, "Note: Select only between 1~62 days.");
    }
  }
}

TEST_F(PeriodModelTest, DatesStayInOrderAndNotAfterToday) {
  LogFolders folders(*registry_, "/log");
  PeriodDialogModel model(*registry_, folders, kToday);
  EXPECT_EQ(model.start(), kToday);
  // The start is clamped to the end, which is still today.
  model.SetStart(2026y / June / 1);  // after the end: becomes the end
  EXPECT_EQ(model.start(), kToday);
  model.SetStart(2026y / May / 1);
  model.SetEnd(2026y / April / 1);  // before the start: becomes the start
  EXPECT_EQ(model.end(), 2026y / May / 1);
  model.SetEnd(2026y / June / 1);  // after today: today
  EXPECT_EQ(model.end(), kToday);
}

// The stored LogPath has no trailing slash and comes back with one; the stored type 1 selects the
// backup folder.
TEST_F(PeriodModelTest, TypeAndFoldersFollowTheRegistry) {
  ASSERT_TRUE(registry_->CreateKey(kSettingsKey).ok());
  ASSERT_TRUE(registry_->SetString(kSettingsKey, kLogPathValue, "/srv/log").ok());
  ASSERT_TRUE(registry_->SetString(kSettingsKey, kLogBackupPathValue, "/srv/backup/").ok());
  ASSERT_TRUE(registry_->SetDword(kSettingsKey, kLogMdbTypeValue, 1).ok());
  LogFolders folders(*registry_, "/default");
  PeriodDialogModel model(*registry_, folders, kToday);
  EXPECT_TRUE(model.backup());
  EXPECT_EQ(model.path_text(), "/srv/backup/");
  model.SetBackup(false);
  EXPECT_EQ(model.path_text(), "/srv/log/");
  // With the type now false, ChooseFolder replaces the log folder, while the registry keeps
  // "/srv/log".
  model.ChooseFolder("/tmp/other");  // this run only
  EXPECT_EQ(model.path_text(), "/tmp/other/");
  EXPECT_EQ(*registry_->QueryString(kSettingsKey, kLogPathValue), "/srv/log");
  ASSERT_TRUE(model.Ok({}).choice.has_value());
  // OK stores the type chosen last, false, as 0.
  EXPECT_EQ(*registry_->QueryDword(kSettingsKey, kLogMdbTypeValue), 0u);
}

}  // namespace
}  // namespace kex::ledgerview
