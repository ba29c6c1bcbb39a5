/*
 * Tests LogDocument against day databases generated in a temporary root, with a registry opened in
 * that root so LogFolders falls back to the temporary folder as its log folder. Each test opens
 * single files, periods or days, then checks the listed counts, the backup flag, the window title,
 * the filter mode and which commands are enabled.
 */
#include "ledgerview/core/log_document.h"

#include <gtest/gtest.h>

#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/testing/day_files.h"
#include "ledgerview/filter/filter_dates.h"
#include "platform/registry.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono;

std::string Iso(year_month_day d) { return FormatDate(d); }

class LogDocumentTest : public ::testing::Test {
 protected:
  // Each object holds a reference to the one built before it, so the registry is opened first,
  // then LogFolders, then the document; the optionals let the constructor body build them in that
  // order.
  LogDocumentTest() {
    auto reg = platform::Registry::Open(temp_.root(), platform::Hive::kLocalMachine);
    EXPECT_TRUE(reg.ok());
    registry_ = std::move(*reg);
    folders_.emplace(*registry_, temp_.path().string());
    doc_.emplace(*folders_, list_);
  }
  // Writes a generated day database under its day file name in the temporary folder, which the
  // document uses as its log folder. ASSERT_TRUE inside this void helper ends only the helper, not
  // the calling test.
  void Day(year_month_day day, uint64_t count) {
    ASSERT_TRUE(testing::WriteGeneratedDay(temp_.path() / gatekeep::DayFileName(day), day, count).ok());
  }

  kex::testing::TempRoot temp_;
  std::unique_ptr<platform::Registry> registry_;
  std::optional<LogFolders> folders_;
  EventList list_;
  std::optional<LogDocument> doc_;
  NullProgress progress_;
};

TEST_F(LogDocumentTest, SingleFilesWithBackupInTheirPathAreBackups) {
  struct Case {
    std::string folder;
    bool backup;
  };
  // Only "Backup" with a capital B marks a backup: lower-case "backup" does not, while
  // "old-Backups" does because it contains the word.
  const Case cases[] = {{"Backup", true}, {"saved", false}, {"backup", false}, {"old-Backups", true}};
  for (const Case& c : cases) {
    const auto dir = temp_.path() / c.folder;
    std::filesystem::create_directories(dir);
    ASSERT_TRUE(testing::WriteGeneratedDay(dir / "Ledgerview20090101.mdb", 2009y / January / 1, 3).ok());
    EXPECT_EQ(doc_->OpenSingleFile(dir / "Ledgerview20090101.mdb"), 3u);
    EXPECT_EQ(doc_->backup(), c.backup) << c.folder;
    EXPECT_EQ(doc_->CanBackup(), !c.backup) << c.folder;
    // The folder comes back with a trailing '/' added by WithTrailingSlash, hence the appended
    // slash.
    EXPECT_EQ(folders_->log_folder(), dir.string() + "/");
    EXPECT_EQ(doc_->Title({}, Iso), (dir / "Ledgerview20090101.mdb").string() + " - Authentication Log Browser");
  }
}

// The counts follow from WriteGeneratedDay. With 40 events a day, Type n % 4 == 1 holds for 10
// events a day, so 20 over two days. Times are spread evenly over the day, so 0:00 to 11:59:59
// holds events 0 to 19, which is 20 a day and 40 in all.
TEST_F(LogDocumentTest, FilterModesFollowOpenFilterReloadAndRefresh) {
  Day(2026y / March / 1, 40);
  Day(2026y / March / 2, 40);
  EXPECT_EQ(doc_->Title({}, Iso), "Authentication Log Browser");
  ASSERT_EQ(doc_->OpenPeriod(2026y / March / 1, 2026y / March / 2, false, progress_), 80u);
  EXPECT_EQ(doc_->Title({}, Iso), "Events from 2026-03-01 to 2026-03-02 - Authentication Log Browser");
  EXPECT_EQ(doc_->backup_mode(), 0);
  EXPECT_FALSE(doc_->CanRefreshFilter());

  // Type 1 is every fourth event.
  EXPECT_EQ(doc_->ApplyFilter({"( Type = 1 )", false, "( Type = 1 )"}, progress_), 20u);
  EXPECT_EQ(doc_->backup_mode(), 1);
  EXPECT_EQ(doc_->event_count(), 20u);
  EXPECT_TRUE(doc_->CanRefreshFilter());

  const std::string timed = "( MessageTime >= #@D@ 00:00:00# AND MessageTime <= #@D@ 11:59:59# )";
  EXPECT_EQ(doc_->ApplyFilter({timed, true, "( MessageTime >= @D@00:00:00$$$ )"}, progress_), 40u);
  EXPECT_EQ(doc_->backup_mode(), 2);

  // Refresh keeps the filter and the mode; Reload drops both.
  Day(2026y / March / 2, 80);
  EXPECT_EQ(doc_->RefreshFilter(progress_, {}), 60u);
  EXPECT_EQ(doc_->backup_mode(), 2);
  EXPECT_EQ(doc_->Reload(progress_), 120u);
  EXPECT_EQ(doc_->backup_mode(), 0);
  EXPECT_TRUE(doc_->filter().filter_text.empty());
  EXPECT_EQ(doc_->event_count(), 120u);
}

TEST_F(LogDocumentTest, OpenDaysListsTodayOnwardsAndCountsGateTheCommands) {
  const year_month_day today = 2026y / December / 13;
  // With no day file written yet, nothing is listed, so Print and Filter stay disabled.
  EXPECT_EQ(doc_->OpenDays(today, 1, progress_), 0u);
  EXPECT_FALSE(doc_->CanPrint());
  EXPECT_FALSE(doc_->CanFilter());
  Day(today, 5);
  Day(2026y / December / 14, 5);
  EXPECT_EQ(doc_->OpenDays(today, 1, progress_), 5u);
  EXPECT_EQ(doc_->period_days(), 1);
  // Two days from today also take in the December 14 file: 5 + 5 = 10.
  EXPECT_EQ(doc_->OpenDays(today, 2, progress_), 10u);
  EXPECT_TRUE(doc_->CanPrint());
  EXPECT_TRUE(doc_->CanBackup());
}

}  // namespace
}  // namespace kex::ledgerview
