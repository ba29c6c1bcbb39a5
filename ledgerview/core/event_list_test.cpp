/*
 * Tests EventList against day files written into a temporary folder: period loads with missing,
 * empty and unreadable days, backup files, the row limit and its skip, single-file dating, reads
 * across a file boundary, values of the wrong kind and per-day filters. Each test writes its files
 * through the fixture's WriteDay or the shared day-file helpers, loads them and reads rows back
 * through ReadRow. CountingProgress stands in for the progress window and counts Step calls, so
 * the tests can check one step per day or per database.
 */
#include "ledgerview/core/event_list.h"

#include <gtest/gtest.h>

#include <fstream>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/testing/day_files.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

using namespace std::chrono;
using testing::TestEvent;
using testing::WriteDayFile;

// Records the progress steps of a load.
struct CountingProgress final : ProgressSink {
  void SetText(const std::string&) override {}
  void SetRange(int) override {}
  // Only steps are counted; text and range are ignored.
  void Step() override { ++steps; }
  int steps = 0;
};

class EventListTest : public ::testing::Test {
 protected:
  std::filesystem::path folder() const { return temp_.path(); }

  // A day file of `day` whose events carry the messages "<tag>-0", "<tag>-1", ...
  void WriteDay(year_month_day day, int count, const std::string& tag) {
    std::vector<TestEvent> events;
    for (int i = 0; i < count; ++i) {
      // Event i has type i % 4 and a time i hours into the day, which the filter test relies on.
      events.push_back({"cam", i % 4, tag + "-" + std::to_string(i), testing::OleOf(day, 3600 * i)});
    }
    ASSERT_TRUE(WriteDayFile(folder() / gatekeep::DayFileName(day), events).ok());
  }

  std::vector<std::string> Messages(EventList& list) {
    std::vector<std::string> out;
    // RowCount is read on each pass, and every row below it must read.
    for (uint64_t r = 0; r < list.RowCount(); ++r) {
      EventFields f;
      EXPECT_TRUE(list.ReadRow(r, &f)) << r;
      out.push_back(f.message);
    }
    return out;
  }

  kex::testing::TempRoot temp_;
  CountingProgress progress_;
};

constexpr year_month_day kMar1 = 2026y / March / 1;

TEST_F(EventListTest, PeriodListsOldestDayFirstSkippingMissingAndEmptyDays) {
  WriteDay(kMar1, 2, "d1");
  // 2 March has no file; 3 March is empty; 4 March is not a database.
  WriteDay(2026y / March / 3, 0, "d3");
  // The file has a day-file name but plain text content, so opening it fails and the day is
  // skipped.
  std::ofstream(folder() / gatekeep::DayFileName(2026y / March / 4)) << "not a database";
  WriteDay(2026y / March / 5, 3, "d5");

  EventList list;
  EXPECT_EQ(list.LoadPeriod(folder(), kMar1, 2026y / March / 5, false, progress_), 5u);
  EXPECT_EQ(progress_.steps, 5);  // one step per day
  EXPECT_EQ(Messages(list), (std::vector<std::string>{"d1-0", "d1-1", "d5-0", "d5-1", "d5-2"}));
  auto files = list.Files();
  ASSERT_EQ(files.size(), 2u);
  EXPECT_EQ(files[0].date, kMar1);
  // The 5 March file is second and lists all 3 of its rows.
  EXPECT_EQ(files[1].rows, 3u);
  EventFields past_end;
  // Row 5 is one past the last, with running totals 2 and 5.
  EXPECT_FALSE(list.ReadRow(5, &past_end));
}

TEST_F(EventListTest, OneDayPeriodWithoutAFileListsNothing) {
  EventList list;
  EXPECT_EQ(list.LoadPeriod(folder(), kMar1, kMar1, false, progress_), 0u);
  // A day without a file still takes its progress step.
  EXPECT_EQ(progress_.steps, 1);
}

TEST_F(EventListTest, AnEndBeforeTheStartLeavesTheListAsItWas) {
  WriteDay(kMar1, 2, "d1");
  EventList list;
  ASSERT_EQ(list.LoadPeriod(folder(), kMar1, kMar1, false, progress_), 2u);
  // Start 2 March lies after end 1 March: nothing is cleared, and the earlier 2 rows stay.
  EXPECT_EQ(list.LoadPeriod(folder(), 2026y / March / 2, kMar1, false, progress_), 0u);
  EXPECT_EQ(list.RowCount(), 2u);
}

TEST_F(EventListTest, BackupPeriodsReadTheBackupFiles) {
  std::vector<TestEvent> one{{"b", 0, "backup", testing::OleOf(kMar1)}};
  ASSERT_TRUE(WriteDayFile(folder() / "AuthBackup20260301.mdb", one).ok());
  EventList list;
  // The plain load looks for the day-file name and finds nothing; only the backup load reads this
  // file.
  EXPECT_EQ(list.LoadPeriod(folder(), kMar1, kMar1, false, progress_), 0u);
  EXPECT_EQ(list.LoadPeriod(folder(), kMar1, kMar1, true, progress_), 1u);
}

TEST_F(EventListTest, RowLimitKeepsTheNewestRowsAndStopsLoading) {
  WriteDay(kMar1, 4, "d1");
  WriteDay(2026y / March / 2, 4, "d2");
  WriteDay(2026y / March / 3, 4, "d3");
  struct Case {
    uint64_t limit;
    std::vector<std::string> rows;
    uint64_t skip;
  };
  // Loading scans 3, 2 and 1 March, with 4 rows each. Limit 6: 3 March gives 4 rows and 2 March
  // only its last 2 (skip 2). Limit 3: 3 March alone, skip 4 - 3 = 1.
  const Case cases[] = {
      {6, {"d2-2", "d2-3", "d3-0", "d3-1", "d3-2", "d3-3"}, 2},
      {8, {"d2-0", "d2-1", "d2-2", "d2-3", "d3-0", "d3-1", "d3-2", "d3-3"}, 0},  // reached exactly
      {3, {"d3-1", "d3-2", "d3-3"}, 1},
  };
  for (const Case& c : cases) {
    EventList list(c.limit);
    EXPECT_EQ(list.LoadPeriod(folder(), kMar1, 2026y / March / 3, false, progress_), c.rows.size());
    EXPECT_EQ(Messages(list), c.rows) << c.limit;
    EXPECT_EQ(list.skip(), c.skip) << c.limit;
  }
}

TEST_F(EventListTest, SingleFilesTakeTheDayOfTheirFirstEvent) {
  WriteDay(2009y / January / 1, 2, "jan");
  EventList list;
  // The missing path is skipped without failing the load.
  EXPECT_EQ(list.LoadFiles({folder() / gatekeep::DayFileName(2009y / January / 1), folder() / "missing.mdb"}), 2u);
  ASSERT_EQ(list.Files().size(), 1u);
  EXPECT_EQ(list.Files()[0].date, 2009y / January / 1);
}

TEST_F(EventListTest, ReadsEveryRowOfLargeFilesInOrder) {
  // Blocks, anchors and jumps: every 97th row and then backwards.
  ASSERT_TRUE(testing::WriteGeneratedDay(folder() / gatekeep::DayFileName(kMar1), kMar1, 1000).ok());
  ASSERT_TRUE(testing::WriteGeneratedDay(folder() / gatekeep::DayFileName(2026y / March / 2),
                                         2026y / March / 2, 500).ok());
  EventList list;
  ASSERT_EQ(list.LoadPeriod(folder(), kMar1, 2026y / March / 2, false, progress_), 1500u);
  auto expect = [](uint64_t r) {
    return r < 1000 ? "event " + std::to_string(r) + " of 2026-3-1"
                    : "event " + std::to_string(r - 1000) + " of 2026-3-2";
  };
  EventFields f;
  for (uint64_t r = 0; r < 1500; r += 97) {
    ASSERT_TRUE(list.ReadRow(r, &f));
    EXPECT_EQ(f.message, expect(r));
  }
  // r-- > 0 runs from 1499 down to 0, crossing back over the file boundary at row 1000.
  for (uint64_t r = 1500; r-- > 0;) {
    ASSERT_TRUE(list.ReadRow(r, &f));
    ASSERT_EQ(f.message, expect(r));
  }
}

TEST_F(EventListTest, ValuesOfTheWrongKindReadAsTheColumnTableSays) {
  const auto path = folder() / "odd.mdb";
  ASSERT_TRUE(WriteDayFile(path, {{"x", 0, "m", 1.0}}).ok());
  {
    gatekeep::CADOFile db;
    ASSERT_TRUE(db.Open(path).ok());
    // X'34' is a blob literal rather than text, 70000 does not fit 16 bits, and 'soon' and 'two'
    // are text put in date and number columns.
    ASSERT_TRUE(db.Execute("INSERT INTO AuthEventLog (ID, Type, Message, MessageTime) VALUES "
                           "(X'34', 70000, NULL, 'soon'), ('y', 'two', 'm', NULL), ('z', -5, 'm', 45000.5)")
                    .ok());
  }
  EventList list;
  ASSERT_EQ(list.LoadFiles({path}), 4u);
  struct Want {
    std::string id;
    int type;
    std::string message;
    bool has_time;
  };
  // Row 0 is the written event; rows 1 to 3 follow in insert order, each wrong value reading as
  // the EventFields defaults say.
  const Want want[] = {{"x", 0, "m", true}, {"", 0, "", false}, {"y", 0, "m", false}, {"z", -5, "m", true}};
  for (uint64_t r = 0; r < 4; ++r) {
    EventFields f;
    ASSERT_TRUE(list.ReadRow(r, &f));
    EXPECT_EQ(f.id, want[r].id) << r;
    EXPECT_EQ(f.type, want[r].type) << r;
    EXPECT_EQ(f.message, want[r].message) << r;
    EXPECT_EQ(f.message_time.has_value(), want[r].has_time) << r;
  }
}

TEST_F(EventListTest, FiltersEachDayWithItsOwnDate) {
  // Events at 00:00, 01:00, ... 05:00 on three days; keep 02:00-04:00 of
  // each database's own day.
  for (int d = 1; d <= 3; ++d) WriteDay(2026y / March / d, 6, "d" + std::to_string(d));
  EventList list;
  ASSERT_EQ(list.LoadPeriod(folder(), kMar1, 2026y / March / 3, false, progress_), 18u);
  progress_.steps = 0;
  // @D@ becomes each database's own day, so 02:00, 03:00 and 04:00 match in every one: 3 x 3 = 9.
  EXPECT_EQ(list.ApplyFilter("( MessageTime >= #@D@ 02:00:00# AND MessageTime <= #@D@ 04:00:00# )", true,
                             progress_),
            9u);
  // One step per open database.
  EXPECT_EQ(progress_.steps, 3);
  EXPECT_EQ(Messages(list), (std::vector<std::string>{"d1-2", "d1-3", "d1-4", "d2-2", "d2-3", "d2-4", "d3-2",
                                                     "d3-3", "d3-4"}));
  // A second filter replaces the first; one the grammar refuses lists nothing.
  EXPECT_EQ(list.ApplyFilter("( Message LIKE '%d2-5%' )", false, progress_), 1u);
  EXPECT_EQ(Messages(list), std::vector<std::string>{"d2-5"});
  // The grammar refuses this text, so every database gets the match-nothing filter.
  EXPECT_EQ(list.ApplyFilter("Message LIKE 'x'; DROP TABLE AuthEventLog", false, progress_), 0u);
  // Type is i % 4, so events 1 and 5 of the 6 per day match: 2 x 3 = 6, even right after the
  // refused filter.
  EXPECT_EQ(list.ApplyFilter("( Type = 1 )", false, progress_), 6u);  // events 1 and 5 of each day
}

}  // namespace
}  // namespace kex::ledgerview
