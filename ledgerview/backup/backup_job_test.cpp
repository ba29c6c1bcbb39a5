/*
 * Tests the backup job end to end against three real day files in a temporary tree. SetUp writes
 * the source logs, and Job builds a job over them. RunBackup or RunBackupCommand then runs it with
 * a RecordingProgress, and the helpers read the copies back by message, by raw bytes or by folder
 * listing. The cases cover plain, type-filtered and time-filtered copies, overwriting, missing and
 * failing files, rows held only in a write-ahead log, the free-space check and the splitting of
 * day-marked conditions.
 */
#include "ledgerview/backup/backup_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/log_files.h"
#include "ledgerview/core/testing/day_files.h"
#include "ledgerview/filter/filter_model.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::ledgerview {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Messages = std::vector<std::string>;

constexpr std::chrono::year_month_day Day(int y, unsigned m, unsigned d) {
  return {std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

// The three consecutive days every job covers; the period runs from the first to the last, so a
// filtered copy is made for each of them.
constexpr std::chrono::year_month_day kDays[] = {Day(2026, 3, 1), Day(2026, 3, 2), Day(2026, 3, 3)};

// Seconds since midnight, the form testing::OleOf takes; Sec(17, 0, 1) is 61201.
int Sec(int h, int m, int s) { return h * 3600 + m * 60 + s; }

// Records every progress call so tests can compare the texts shown, the ranges set and the number
// of steps with what the job should report.
struct RecordingProgress final : ProgressSink {
  void SetText(const std::string& text) override { texts.push_back(text); }
  void SetRange(int upper) override { ranges.push_back(upper); }
  void Step() override { ++steps; }
  std::vector<std::string> texts;
  std::vector<int> ranges;
  int steps = 0;
};

class BackupJobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    log_ = tmp_.path() / "log";
    backup_ = tmp_.path() / "backup";
    fs::create_directories(log_);
    fs::create_directories(backup_);
    // Each day: events around 08:00:00 and 17:00:00, of types 0..3, and one
    // of the next day (a Time filter must use each file's own day).
    for (const auto& day : kDays) {
      // Each message starts with its file's date, so a read-back list shows which day and time
      // every kept event came from.
      const std::string d = FormatDate(day);
      // Event g is stamped at noon on this following day, so only a filter that bounds each file
      // by its own date drops it.
      const auto next = std::chrono::year_month_day(std::chrono::sys_days(day) + std::chrono::days(1));
      // Type = 1 keeps b, d and f, and Type = 3 keeps only e. The times sit one second either side
      // of 08:00:00 and 17:00:00 to test each bound.
      std::vector<testing::TestEvent> events = {
          {"a", 0, d + " 07:59:59", testing::OleOf(day, Sec(7, 59, 59))},
          {"b", 1, d + " 08:00:00", testing::OleOf(day, Sec(8, 0, 0))},
          {"c", 2, d + " 12:00:00", testing::OleOf(day, Sec(12, 0, 0))},
          {"d", 1, d + " 17:00:00", testing::OleOf(day, Sec(17, 0, 0))},
          {"e", 3, d + " 17:00:01", testing::OleOf(day, Sec(17, 0, 1))},
          {"f", 1, d + " 23:59:59", testing::OleOf(day, Sec(23, 59, 59))},
          {"g", 2, "next day 12:00:00", testing::OleOf(next, Sec(12, 0, 0))},
      };
      // Asserting here stops the test if a source cannot be written, so no case runs against a
      // partial set.
      ASSERT_TRUE(testing::WriteDayFile(Source(day), events).ok());
    }
  }

  // The progress texts name the sources as Ledgerview… files, while the listing names the copies
  // AuthBackup…, so the two names differ.
  fs::path Source(std::chrono::year_month_day day) const { return log_ / gatekeep::DayFileName(day); }
  fs::path Target(std::chrono::year_month_day day) const { return backup_ / BackupFileName(day); }

  // A job over all three days and the whole period. The tests pass mode 0 with no condition for
  // exact copies, 1 with a plain SQL condition, and 2 with the time filter's day-marked condition.
  BackupJob Job(int mode = 0, std::string sql = "") const {
    BackupJob job;
    job.days.assign(std::begin(kDays), std::end(kDays));
    job.period_start = kDays[0];
    job.period_end = kDays[2];
    job.log_folder = log_;
    job.backup_folder = backup_;
    job.mode = mode;
    job.sql_condition = std::move(sql);
    return job;
  }

  // Reads the Message of every row in Num order, opening the file read-only so reading never
  // changes it; a failed step just ends the list early.
  static Messages Events(const fs::path& file) {
    gatekeep::CADOFile db;
    EXPECT_TRUE(db.Open(file, {.read_only = true}).ok()) << file;
    EXPECT_TRUE(db.Prepare("SELECT Message FROM AuthEventLog ORDER BY Num").ok());
    Messages out;
    for (;;) {
      auto row = db.Step();
      if (!row.ok() || !*row) break;
      out.push_back(*db.ColumnText(0));
    }
    return out;
  }

  // Gives "<unreadable>" for a file that cannot be read, so comparing it with a readable file
  // fails rather than erroring.
  static std::string Bytes(const fs::path& file) {
    auto bytes = platform::ReadFile(file);
    return bytes.ok() ? *bytes : std::string("<unreadable>");
  }

  // Sorted because directory_iterator has no fixed order; the listing also exposes any temporary
  // or -wal file left behind.
  std::vector<std::string> BackupFolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(backup_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  kex::testing::TempRoot tmp_;
  fs::path log_;
  fs::path backup_;
};

// In mode 0 the copies must be byte-identical, each day gets one progress text and one step, and
// the result text reports all three as backed up.
TEST_F(BackupJobTest, WithoutFilterCopiesAreExact) {
  RecordingProgress progress;
  const BackupResult r = RunBackup(Job(), progress);
  EXPECT_EQ(r.processed, 3);
  EXPECT_EQ(r.failed, 0);
  for (const auto& day : kDays) EXPECT_EQ(Bytes(Target(day)), Bytes(Source(day)));
  EXPECT_EQ(BackupFolderNames(), (std::vector<std::string>{"AuthBackup20260301.mdb", "AuthBackup20260302.mdb",
                                                           "AuthBackup20260303.mdb"}));
  EXPECT_EQ(progress.texts, (std::vector<std::string>{"Backing up Ledgerview20260301.mdb ...",
                                                      "Backing up Ledgerview20260302.mdb ...",
                                                      "Backing up Ledgerview20260303.mdb ..."}));
  EXPECT_EQ(progress.steps, 3);
  EXPECT_EQ(BackupResultText({}, r), "Backup finished.\nFiles processed: 3\nBacked up: 3\nFailed: 0");
}

// Day two keeps b, d and f, its type-1 events, in Num order. The source must keep its seven rows
// and its exact bytes, so filtering touches the copy only.
TEST_F(BackupJobTest, TypeFilterKeepsThatTypeAndLeavesSourcesAlone) {
  const std::string before = Bytes(Source(kDays[1]));
  RecordingProgress progress;
  const BackupResult r = RunBackup(Job(1, "( Type = 1 )"), progress);
  EXPECT_EQ(r.processed, 3);
  EXPECT_EQ(Events(Target(kDays[1])),
            (Messages{"2026-03-02 08:00:00", "2026-03-02 17:00:00", "2026-03-02 23:59:59"}));
  EXPECT_EQ(Bytes(Source(kDays[1])), before);
  EXPECT_EQ(Events(Source(kDays[1])).size(), 7u);
}

// Builds the condition with the filter dialog, as the view does, so the job must fill the dialog's
// markers with each file's own date.
TEST_F(BackupJobTest, TimeFilterKeepsEachDaysOwnHours) {
  struct Case {
    std::chrono::seconds from, to;
    std::vector<const char*> kept;  // times of day kept in every copy
  };
  // In the first case, 07:59:59 and 17:00:01 fall just outside. Event g is also at 12:00:00 but on
  // the next day, so every copy must drop it.
  const Case cases[] = {
      {8h, 17h, {"08:00:00", "12:00:00", "17:00:00"}},
      // The upper bound of 23:59:59 is the end of the day, not its start.
      {17h + 1s, 23h + 59min + 59s, {"17:00:01", "23:59:59"}},
  };
  for (const Case& c : cases) {
    // The range spans the whole period; in the kTime mode only the times of day in from and to
    // matter.
    FilterDialogModel dialog({}, {kDays[0], c.from}, {kDays[2], c.to});
    dialog.time_on = true;
    dialog.time_mode = TimeMode::kTime;
    ASSERT_TRUE(dialog.Accept().ok);
    // Without the marker the condition would carry fixed dates instead of markers to be filled per
    // day.
    ASSERT_TRUE(dialog.time_marker());
    RecordingProgress progress;
    RunBackup(Job(2, dialog.sql_condition()), progress);
    for (const auto& day : kDays) {
      Messages expected;
      for (const char* t : c.kept) expected.push_back(FormatDate(day) + " " + t);
      EXPECT_EQ(Events(Target(day)), expected) << FormatDate(day) << " " << dialog.sql_condition();
    }
  }
}

TEST_F(BackupJobTest, SameDayTwiceOverwrites) {
  RecordingProgress progress;
  // Leaves a one-row copy of day one, since e is its only type-3 event.
  RunBackup(Job(1, "( Type = 3 )"), progress);
  EXPECT_EQ(Events(Target(kDays[0])).size(), 1u);
  // A log left beside the old backup must not be replayed into the new one.
  ASSERT_TRUE(platform::WriteFileAtomic(backup_ / "AuthBackup20260301.mdb-wal", std::string(4096, 'x')).ok());
  // The unfiltered second run must replace the old copy byte for byte and delete the stray -wal
  // file beside it.
  const BackupResult r = RunBackup(Job(), progress);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(Bytes(Target(kDays[0])), Bytes(Source(kDays[0])));
  EXPECT_FALSE(fs::exists(backup_ / "AuthBackup20260301.mdb-wal"));
}

TEST_F(BackupJobTest, MissingSourcesAndFailedCopiesAreCounted) {
  // A missing source still costs a progress step, but it is counted as missing, not processed or
  // failed, and gets no copy.
  fs::remove(Source(kDays[1]));
  RecordingProgress progress;
  BackupResult r = RunBackup(Job(), progress);
  EXPECT_EQ(r.processed, 2);
  EXPECT_EQ(r.missing, 1);
  EXPECT_EQ(r.failed, 0);
  EXPECT_EQ(progress.steps, 3);
  EXPECT_FALSE(fs::exists(Target(kDays[1])));
  EXPECT_EQ(BackupResultText({}, r), "Backup finished.\nFiles processed: 2\nBacked up: 2\nFailed: 0");

  // A target that cannot be replaced fails that copy only, leaving no
  // temporary file behind.
  fs::remove(Target(kDays[2]));
  // A non-empty directory now sits where the day-three copy goes, so replacing it fails. The
  // listing then shows that directory and day one only, with no temporary file.
  fs::create_directories(Target(kDays[2]) / "in-the-way");
  r = RunBackup(Job(), progress);
  EXPECT_EQ(r.processed, 2);
  EXPECT_EQ(r.failed, 1);
  EXPECT_EQ(BackupFolderNames(), (std::vector<std::string>{"AuthBackup20260301.mdb", "AuthBackup20260303.mdb"}));
  EXPECT_EQ(BackupResultText({}, r),
            "Backup finished with errors.\nFiles processed: 2\nBacked up: 1\nFailed: 1");

  // A backup folder that is gone fails every copy.
  BackupJob gone = Job();
  gone.backup_folder = tmp_.path() / "no-such-folder";
  // Every copy fails when the folder is gone, yet processed still counts the two sources found.
  r = RunBackup(gone, progress);
  EXPECT_EQ(r.processed, 2);
  EXPECT_EQ(r.failed, 2);
}

TEST_F(BackupJobTest, CopyTakesRowsStillInTheWriteAheadLog) {
  // The server keeps today's file open in WAL mode; its latest rows may be in
  // the log only.
  gatekeep::CADOFile server;
  // Opened writable, like a server, so its insert lands in the log beside the source file.
  ASSERT_TRUE(server.Open(Source(kDays[2])).ok());
  // wal_autocheckpoint=0 keeps the database from folding the log into the main file, so the row
  // "late" lives only in the -wal file; the next assertion proves that file is non-empty.
  ASSERT_TRUE(server.Execute("PRAGMA wal_autocheckpoint=0; INSERT INTO AuthEventLog (ID, Type, Message, "
                             "MessageTime, Note) VALUES ('h', 1, 'late', 46084.9, '')")
                  .ok());
  ASSERT_GT(fs::file_size(fs::path(Source(kDays[2]).string() + "-wal")), 0u);
  RecordingProgress progress;
  BackupJob job = Job();
  job.days = {kDays[2]};
  EXPECT_EQ(RunBackup(job, progress).failed, 0);
  // Only the single copy appears: no -wal or -shm file is carried into the backup folder.
  EXPECT_EQ(BackupFolderNames(), (std::vector<std::string>{"AuthBackup20260303.mdb"}));
  EXPECT_EQ(Events(Target(kDays[2])).back(), "late");
}

// Free space must exceed the bytes needed. Exactly equal counts as too little, and an unreadable
// value is never enough.
TEST_F(BackupJobTest, SpaceCheckNeedsMoreThanTheFiles) {
  const uint64_t one = fs::file_size(Source(kDays[0]));
  const uint64_t all = one + fs::file_size(Source(kDays[1])) + fs::file_size(Source(kDays[2]));
  struct Case {
    const char* name;
    bool single;
    std::optional<uint64_t> free;
    bool enough;
  };
  const Case cases[] = {
      {"period, exactly as many bytes", false, all, false},
      {"period, one byte more", false, all + 1, true},
      {"single, exactly its file", true, one, false},
      {"single, one byte more", true, one + 1, true},
      {"unreadable", false, std::nullopt, false},
  };
  for (const Case& c : cases) {
    BackupJob job = Job();
    // With one day in the list only that file counts and the range is 1; with all three days the
    // range is 3.
    if (c.single) job.days = {kDays[0]};
    std::filesystem::path asked;
    RecordingProgress progress;
    EXPECT_EQ(EnoughSpace(job, [&](const fs::path& p) { asked = p; return c.free; }, progress), c.enough)
        << c.name;
    // The query must be asked about the backup folder, not the log folder.
    EXPECT_EQ(asked, backup_) << c.name;
    EXPECT_EQ(progress.ranges, std::vector<int>{c.single ? 1 : 3}) << c.name;
  }

  // Missing days of the period add nothing; the period, not the list, counts.
  BackupJob job = Job();
  job.days = {kDays[0], kDays[1]};
  // The period now runs to the tenth while the list holds two days. SpaceNeeded steps once for
  // each of the ten period days and sums the three files that exist, so the total equals all.
  job.period_end = Day(2026, 3, 10);
  RecordingProgress progress;
  EXPECT_EQ(SpaceNeeded(job, progress), all);
  EXPECT_EQ(progress.steps, 10);
}

TEST_F(BackupJobTest, CommandStopsWhenSpaceIsShort) {
  RecordingProgress progress;
  const auto none = [](const fs::path&) { return std::optional<uint64_t>(0); };
  // With the check on and zero bytes free, nothing is copied and only the fixed message comes
  // back.
  BackupOutcome out = RunBackupCommand(Job(), true, none, progress);
  EXPECT_TRUE(out.not_enough_space);
  EXPECT_EQ(out.message, "There is not enough space in the backup folder!");
  EXPECT_TRUE(BackupFolderNames().empty());

  out = RunBackupCommand(Job(), false, none, progress);  // check switched off
  EXPECT_FALSE(out.not_enough_space);
  EXPECT_FALSE(out.errors);
  EXPECT_EQ(out.result.processed, 3);
  EXPECT_EQ(out.message, "Backup finished.\nFiles processed: 3\nBacked up: 3\nFailed: 0");
  // The last four texts are the job's opening text and then the three per-file texts, so the
  // opening text is set before any copy.
  EXPECT_EQ(progress.texts[progress.texts.size() - 4], "Backing up the events...");
  EXPECT_EQ(progress.ranges.back(), 3);
}

// SplitDayCondition cuts the condition at each @D@…$$$ marker, keeping the text around the markers
// as pieces and the times inside them. DayCondition joins the pieces again, with each time turned
// into a date value for the given day.
TEST(DayConditionTest, SplitsAtMarkersAndFillsTheDay) {
  const DayConditionParts parts =
      SplitDayCondition("( MessageTime >= @D@08:00:00$$$ AND MessageTime < @D@17:00:01$$$ )");
  EXPECT_EQ(parts.pieces, (std::vector<std::string>{"( MessageTime >= ", " AND MessageTime < ", " )"}));
  EXPECT_EQ(parts.times, (std::vector<std::string>{"08:00:00", "17:00:01"}));
  auto day = DayCondition(parts, Day(2026, 3, 1));
  ASSERT_TRUE(day.ok());
  // The whole part is the given day. 08:00:00 adds 8/24 = 0.333333…, and 17:00:01 adds 17/24 +
  // 1/86400 = 0.708344907…; each value is written after a space with twelve decimals.
  EXPECT_EQ(*day, "( MessageTime >=  46082.333333333336 AND MessageTime <  46082.708344907405 )");

  struct Case {
    const char* sql;
    const char* day_condition;  // nullptr: refused
  };
  // 24:00:00 rolls over to the next whole day, and a marker inside a quoted literal is left alone.
  // A condition without markers passes unchanged. A time not in hh:mm:ss form, or a marker lacking
  // $$$, is refused.
  const Case cases[] = {
      {"(( Type = 1 ) OR ( MessageTime >= @D@00:00:00$$$ AND MessageTime < @D@24:00:00$$$ ))",
       "(( Type = 1 ) OR ( MessageTime >=  46082.000000000000 AND MessageTime <  46083.000000000000 ))"},
      // A marker typed into a text is not the dialog's.
      {"( ID LIKE '%@D@x$$$%' AND MessageTime >= @D@12:00:00$$$ )",
       "( ID LIKE '%@D@x$$$%' AND MessageTime >=  46082.500000000000 )"},
      {"( Type = 1 )", "( Type = 1 )"},
      {"( MessageTime >= @D@8:00$$$ )", nullptr},
      {"( MessageTime >= @D@08:00:00 )", nullptr},
  };
  for (const Case& c : cases) {
    auto result = DayCondition(SplitDayCondition(c.sql), Day(2026, 3, 1));
    if (c.day_condition == nullptr) {
      EXPECT_FALSE(result.ok()) << c.sql;
    } else {
      ASSERT_TRUE(result.ok()) << c.sql;
      EXPECT_EQ(*result, c.day_condition);
    }
  }
}

}  // namespace
}  // namespace kex::ledgerview
