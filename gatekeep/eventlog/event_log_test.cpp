#include "gatekeep/eventlog/event_log.h"

#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include "gatekeep/eventlog/log_files.h"
#include "gatekeep/eventlog/log_repair.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

namespace fs = std::filesystem;

platform::TimePoint Local(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi,
                          uint16_t s) {
  platform::SystemTime st{y, mo, 0, d, h, mi, s, 0};
  return platform::FromLocalSystemTime(st).value();
}

struct Row {
  std::string id;
  int64_t type;
  std::string message;
  double time;
  std::string note;
};

std::vector<Row> ReadRows(const fs::path& file) {
  std::vector<Row> rows;
  CADOFile db;
  if (!db.Open(file, {.read_only = true}).ok()) return rows;
  if (!db.Prepare("SELECT ID, Type, Message, MessageTime, Note FROM AuthEventLog "
                  "ORDER BY AuthEventLog.Num ASC").ok()) {
    return rows;
  }
  while (*db.Step()) {
    rows.push_back({*db.ColumnText(0), *db.ColumnInt(1), *db.ColumnText(2),
                    *db.ColumnDouble(3), *db.ColumnText(4)});
  }
  return rows;
}

class EventLogTest : public ::testing::Test {
 protected:
  EventLogTest() : clock_(Local(2024, 3, 31, 12, 0, 0)) {}

  std::unique_ptr<EventLog> MakeLog(EventLogSettings settings = {}) {
    return std::make_unique<EventLog>(
        tmp_.root(), clock_, std::move(settings), TextLookup{},
        [this](const fs::path&) -> Result<uint64_t> {
          if (!free_bytes_) return Status::IoError("no answer");
          return *free_bytes_;
        });
  }
  fs::path LogDir() const { return tmp_.path() / "Log"; }
  void Touch(const std::string& name) {
    fs::create_directories(LogDir());
    std::ofstream(LogDir() / name) << "x";
  }

  kex::testing::TempRoot tmp_;
  platform::FakeClock clock_;
  std::optional<uint64_t> free_bytes_ = 900ull * 1024 * 1024;
};

TEST_F(EventLogTest, EventsAcrossMidnightGoToTheirDays) {
  auto log = MakeLog();
  clock_.Set(Local(2024, 3, 30, 23, 59, 59));
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  clock_.Set(Local(2024, 3, 31, 0, 0, 5));
  ASSERT_TRUE(log->LogEvent(48, "Cam1").ok());

  EXPECT_TRUE(fs::exists(tmp_.path() / "AuthEventList.mdb"));
  auto day1 = ReadRows(LogDir() / "Ledgerview20240330.mdb");
  auto day2 = ReadRows(LogDir() / "Ledgerview20240331.mdb");
  ASSERT_EQ(day1.size(), 1u);
  ASSERT_EQ(day2.size(), 1u);
  EXPECT_EQ(day1[0].message, "Start Service");
  EXPECT_EQ(day1[0].id, "System");
  EXPECT_EQ(day1[0].note, "");
  EXPECT_DOUBLE_EQ(day1[0].time,
                   *platform::ToOleDate({2024, 3, 0, 30, 23, 59, 59, 0}));
  EXPECT_EQ(day2[0].message, "Add A Client [Cam1]");
  EXPECT_EQ(day2[0].type, 3);
  EXPECT_DOUBLE_EQ(day2[0].time, *platform::ToOleDate({2024, 3, 0, 31, 0, 0, 5, 0}));
}

TEST_F(EventLogTest, SameDayOfNextMonthIsANewFile) {
  auto log = MakeLog();
  clock_.Set(Local(2024, 3, 5, 10, 0, 0));
  ASSERT_TRUE(log->LogEvent(1, "").ok());
  clock_.Set(Local(2024, 4, 5, 10, 0, 0));
  ASSERT_TRUE(log->LogEvent(2, "").ok());
  EXPECT_EQ(ReadRows(LogDir() / "Ledgerview20240305.mdb").size(), 1u);
  EXPECT_EQ(ReadRows(LogDir() / "Ledgerview20240405.mdb").size(), 1u);
}

TEST_F(EventLogTest, EachEventIsCommittedWhenLogged) {
  auto log = MakeLog();
  const EventClient client{"Cam1", "10.1.1.1"};
  ASSERT_TRUE(log->LogEvent(16, "Cam1", std::nullopt, &client).ok());
  ASSERT_TRUE(log->LogEvent(17, "Cam1").ok());
  // A second connection (the log browser) sees both rows while the log is open.
  auto rows = ReadRows(log->open_file());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].message, "Login (IP:10.1.1.1)");
  EXPECT_EQ(rows[1].message, "Logout (IP: )");
  EXPECT_EQ(rows[1].type, 1);
  EXPECT_EQ(rows[1].id, "Cam1");
}

// A batch commits its thread's rows together, kBatchRows at a time and the
// rest when it ends, keeping their order, times and days; another thread's
// rows are committed as they come.
TEST_F(EventLogTest, ABatchCommitsItsRowsTogether) {
  auto log = MakeLog();
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  const fs::path day1 = LogDir() / "Ledgerview20240331.mdb";
  const fs::path day2 = LogDir() / "Ledgerview20240401.mdb";
  const std::size_t n = EventLog::kBatchRows + 3;
  {
    EventLog::Batch batch(*log);
    for (std::size_t i = 0; i < n; ++i) ASSERT_TRUE(log->LogEvent(48, "Cam" + std::to_string(i)).ok());
    EXPECT_EQ(ReadRows(day1).size(), 1 + EventLog::kBatchRows);  // one full batch so far
    std::thread([&] { ASSERT_TRUE(log->LogEvent(49, "other").ok()); }).join();
    EXPECT_EQ(ReadRows(day1).size(), 2 + EventLog::kBatchRows);
    clock_.Set(Local(2024, 4, 1, 0, 0, 1));
    ASSERT_TRUE(log->LogEvent(1, "").ok());  // kept with the others, for the next day
  }
  const std::vector<Row> rows = ReadRows(day1);
  ASSERT_EQ(rows.size(), 2 + n);
  EXPECT_EQ(rows[1].message, "Add A Client [Cam0]");
  EXPECT_EQ(rows.back().message, "Add A Client [Cam" + std::to_string(n - 1) + "]");
  ASSERT_EQ(ReadRows(day2).size(), 1u);
  EXPECT_EQ(ReadRows(day2)[0].message, "Stop Service");
}

TEST_F(EventLogTest, RefusedEventsWriteNothing) {
  auto log = MakeLog();
  EXPECT_FALSE(log->LogEvent(0, std::nullopt).ok());
  EXPECT_FALSE(log->LogEvent(99, "x").ok());
  log->set_recording(false);
  EXPECT_EQ(log->LogEvent(0, "").code(), Status::Code::kBusy);
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240331.mdb"));
}

TEST_F(EventLogTest, ExistingDayFileIsKept) {
  auto log = MakeLog();
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  log.reset();
  auto again = MakeLog();
  ASSERT_TRUE(again->LogEvent(1, "").ok());
  EXPECT_EQ(ReadRows(LogDir() / "Ledgerview20240331.mdb").size(), 2u);
}

TEST_F(EventLogTest, DamagedDayFileIsReportedNotReplaced) {
  Touch("Ledgerview20240331.mdb");  // one byte of junk
  auto log = MakeLog();
  Status st = log->LogEvent(0, "");
  EXPECT_EQ(st.code(), Status::Code::kCorruption) << st.ToString();
  EXPECT_EQ(fs::file_size(LogDir() / "Ledgerview20240331.mdb"), 1u);

  // A day file without the event table is refused the same way.
  fs::remove(LogDir() / "Ledgerview20240331.mdb");
  {
    CADOFile other;
    ASSERT_TRUE(other.Open(LogDir() / "Ledgerview20240331.mdb", {.create = true}).ok());
    ASSERT_TRUE(other.Execute("CREATE TABLE x (a)").ok());
  }
  EXPECT_EQ(log->LogEvent(0, "").code(), Status::Code::kCorruption);
}

// A damaged day file met by an event is only reported; the repair is offered
// when the day is opened, without the event log lock, so events logged
// meanwhile on other threads fail at once instead of waiting for the answer.
TEST_F(EventLogTest, DamagedDayFileIsReportedByEventsAndRepairedWhenOpened) {
  const fs::path day = LogDir() / "Ledgerview20240331.mdb";
  // A stand-in for the sqlite3 tool whose copy is always a sound empty log.
  const fs::path sound = tmp_.path() / "sound.mdb";
  ASSERT_TRUE(EnsureTemplate(tmp_.root(), sound).ok());
  const fs::path tool = tmp_.path() / "fake-sqlite3";
  std::ofstream(tool) << "#!/bin/sh\nfor a in \"$@\"; do last=$a; done\n"
                      << "[ \"$last\" = .recover ] || cp '" << sound.string() << "' \"$last\"\n";
  fs::permissions(tool, fs::perms::owner_all);

  struct Case {
    const char* what;
    std::function<void()> damage;
    bool table_failed;
  };
  const Case cases[] = {
      {"not a database", [&] { Touch(day.filename().string()); }, false},
      {"no event table",
       [&] {
         CADOFile other;
         ASSERT_TRUE(other.Open(day, {.create = true}).ok());
         ASSERT_TRUE(other.Execute("CREATE TABLE x (a)").ok());
       },
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(LogDir());
    fs::create_directories(LogDir());
    c.damage();
    auto log = MakeLog();
    std::vector<std::pair<fs::path, bool>> notices;
    std::vector<std::pair<fs::path, bool>> asked;
    log->set_damage_notice([&](const fs::path& file, bool table_failed) { notices.emplace_back(file, table_failed); });
    log->set_repair_handler([&](const fs::path& file, bool table_failed) {
      asked.emplace_back(file, table_failed);
      // Another thread's event while the question is open: it fails at once.
      std::promise<Status> logged;
      std::thread other([&] { logged.set_value(log->LogEvent(1, "")); });
      std::future<Status> result = logged.get_future();
      const bool returned = result.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
      other.join();
      EXPECT_TRUE(returned) << "an event waited for the repair question";
      EXPECT_EQ(result.get().code(), Status::Code::kCorruption);
      RepairOptions options{.tool = tool.string(), .methods = {RepairMethod::kRecover}};
      return RunRepair(file, options, {}, std::chrono::milliseconds(1)).ok();
    });

    EXPECT_EQ(log->LogEvent(0, "").code(), Status::Code::kCorruption);
    EXPECT_TRUE(asked.empty());  // an event never asks
    EXPECT_EQ(notices, (std::vector<std::pair<fs::path, bool>>{{day, c.table_failed}}));

    ASSERT_TRUE(log->OpenTodayDatabase().ok());
    EXPECT_EQ(asked, (std::vector<std::pair<fs::path, bool>>{{day, c.table_failed}}));
    ASSERT_TRUE(log->LogEvent(0, "").ok());
    auto rows = ReadRows(day);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].message, "Start Service");
  }
}

TEST_F(EventLogTest, RefusedOrFailedRepairFailsTheOpenAndKeepsTheFile) {
  Touch("Ledgerview20240331.mdb");  // one byte of junk
  struct Case {
    const char* what;
    RepairHandler handler;
  };
  const Case cases[] = {
      {"refused", [](const fs::path&, bool) { return false; }},
      {"repair fails (real tool)",
       [](const fs::path& file, bool) {
         return RunRepair(file, {}, {}, std::chrono::milliseconds(1)).ok();
       }},
      {"claims success, file still damaged", [](const fs::path&, bool) { return true; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto log = MakeLog();
    int calls = 0;
    log->set_repair_handler([&](const fs::path& file, bool table_failed) {
      ++calls;
      return c.handler(file, table_failed);
    });
    EXPECT_EQ(log->OpenTodayDatabase().code(), Status::Code::kCorruption);
    EXPECT_EQ(calls, 1);  // asked once, the open retried once: no loop
    EXPECT_EQ(log->LogEvent(1, "").code(), Status::Code::kCorruption);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(log->OpenTodayDatabase().code(), Status::Code::kCorruption);
    EXPECT_EQ(calls, 2);  // every open asks again
    EXPECT_EQ(log->open_file(), fs::path());
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(LogDir())) names.push_back(e.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"Ledgerview20240331.mdb"});
    EXPECT_EQ(fs::file_size(LogDir() / "Ledgerview20240331.mdb"), 1u);
  }
}

TEST_F(EventLogTest, UnusableFolderFallsBackToRootLog) {
  std::ofstream(tmp_.path() / "blocker") << "x";  // a file where a folder should be
  auto log = MakeLog({.log_folder = tmp_.path() / "blocker" / "Log"});
  fs::path reported;
  log->set_folder_fallback([&](const fs::path& p) { reported = p; });
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  EXPECT_EQ(reported, LogDir());
  EXPECT_EQ(log->log_folder(), LogDir());
  EXPECT_EQ(ReadRows(LogDir() / "Ledgerview20240331.mdb").size(), 1u);
}

TEST_F(EventLogTest, RetentionKeepsTheCutoffDay) {
  for (const char* name : {"Ledgerview20240229.mdb", "Ledgerview20240301.mdb",
                           "ledgerview20240215.MDB", "Backup.mdb", "Zeta.mdb", "notes.txt",
                           "Ledgerview20240229.mdb-wal"}) {
    Touch(name);
  }
  auto log = MakeLog({.keep_days = 30});
  auto deleted = log->RunRetention();
  std::sort(deleted.begin(), deleted.end());
  EXPECT_EQ(deleted, (std::vector<std::string>{"Backup.mdb", "Ledgerview20240229.mdb",
                                               "ledgerview20240215.MDB"}));
  for (const char* kept : {"Ledgerview20240301.mdb", "Zeta.mdb", "notes.txt"}) {
    EXPECT_TRUE(fs::exists(LogDir() / kept)) << kept;
  }
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240229.mdb-wal"));

  auto off = MakeLog({.keep_days_enabled = false, .keep_days = 1});
  EXPECT_TRUE(off->RunRetention().empty());
  auto zero = MakeLog({.keep_days = 0});
  EXPECT_TRUE(zero->RunRetention().empty());
}

// The first event of a new day reports the day change; the retention runs
// where the notice sends it (the console's maintenance worker), not inside the
// event.
TEST_F(EventLogTest, NewDayIsReportedForTheRetention) {
  Touch("Ledgerview20240201.mdb");
  auto log = MakeLog({.keep_days = 30});
  int day_changes = 0;
  log->set_day_change_notice([&] { ++day_changes; });
  clock_.Set(Local(2024, 3, 30, 23, 0, 0));
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  EXPECT_EQ(day_changes, 0);  // opening is no day change
  clock_.Set(Local(2024, 3, 31, 0, 0, 1));
  ASSERT_TRUE(log->LogEvent(0, "").ok());
  EXPECT_EQ(day_changes, 1);
  EXPECT_TRUE(fs::exists(LogDir() / "Ledgerview20240201.mdb"));
  EXPECT_EQ(ReadRows(LogDir() / "Ledgerview20240331.mdb").size(), 1u);
  ASSERT_TRUE(log->LogEvent(1, "").ok());
  EXPECT_EQ(day_changes, 1);
  log->RunRetention();
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240201.mdb"));
}

TEST_F(EventLogTest, LowSpaceRecyclesOneFileAndStopsRecording) {
  Touch("Ledgerview20240310.mdb");
  Touch("Ledgerview20240311.mdb");
  auto log = MakeLog();
  free_bytes_ = 400ull * 1024 * 1024;
  ASSERT_TRUE(log->CheckSpace().ok());
  EXPECT_FALSE(log->recording());
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240310.mdb"));
  EXPECT_TRUE(fs::exists(LogDir() / "Ledgerview20240311.mdb"));
  auto rows = ReadRows(LogDir() / "Ledgerview20240331.mdb");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].message, "Start to recycle log");
  EXPECT_FALSE(log->LogEvent(0, "").ok());

  ASSERT_TRUE(log->CheckSpace().ok());
  ASSERT_TRUE(log->CheckSpace().ok());  // today's file is never the one deleted
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240311.mdb"));
  EXPECT_TRUE(fs::exists(LogDir() / "Ledgerview20240331.mdb"));

  free_bytes_ = EventLog::kSpaceThreshold;
  ASSERT_TRUE(log->CheckSpace().ok());
  EXPECT_TRUE(log->recording());
  EXPECT_TRUE(log->LogEvent(0, "").ok());
}

TEST_F(EventLogTest, LowSpaceWithoutRecyclingOnlyStopsRecording) {
  Touch("Ledgerview20240310.mdb");
  auto log = MakeLog({.recycle = false});
  free_bytes_ = 400ull * 1024 * 1024;
  ASSERT_TRUE(log->CheckSpace().ok());
  EXPECT_FALSE(log->recording());
  EXPECT_TRUE(fs::exists(LogDir() / "Ledgerview20240310.mdb"));
  EXPECT_FALSE(fs::exists(LogDir() / "Ledgerview20240331.mdb"));

  free_bytes_.reset();  // the space query fails: nothing changes
  EXPECT_FALSE(log->CheckSpace().ok());
  EXPECT_FALSE(log->recording());
}

}  // namespace
}  // namespace kex::gatekeep
