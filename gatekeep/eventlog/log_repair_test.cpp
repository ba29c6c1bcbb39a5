/*
 * Tests drive LogRepair, either through RunRepair or through a LogRepair object. The inputs are
 * event databases that EventLog writes in the fixture's temporary root and that the tests then
 * damage, or shell scripts given as the tool. Runs with the real sqlite3 check that a repaired
 * database is sound and keeps some but not all of its rows. Scripted runs fix what the copy holds
 * and how the tool exits, which pins down that only the check decides, that methods run in order,
 * and how Abort, Start failures and temporary names behave. Each test ends by checking that the
 * folder holds only the expected files.
 */
#include "gatekeep/eventlog/log_repair.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <sstream>
#include <thread>

#include "gatekeep/eventlog/ado_file.h"
#include "gatekeep/eventlog/event_log.h"
#include "gatekeep/eventlog/log_files.h"
#include "platform/file_util.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Enough rows to span many pages, so a damaged page or a lost half costs some rows while leaving
// more than a quarter of them, as the real-tool test expects.
constexpr int kRows = 2000;
// Damage is placed on whole pages of this size; e.g. truncating a 45-page file keeps
// 45*4096/2/4096 = 22 pages, 90112 bytes.
constexpr size_t kPageSize = 4096;

// A file that cannot be read compares as the marker text, so EXPECT_EQ on a missing file prints
// something readable.
std::string Bytes(const fs::path& file) {
  auto data = platform::ReadFile(file);
  return data.ok() ? *data : std::string("<missing>");
}

// Truncates first, so rewriting the database between cases leaves no tail from longer earlier
// content.
void Write(const fs::path& file, std::string_view data) {
  std::ofstream(file, std::ios::binary | std::ios::trunc) << data;
}

// The rows of the event table, or nullopt when the file is not a sound event
// database (it must open, pass the integrity check and have the table).
std::optional<std::vector<std::pair<int64_t, std::string>>> SoundRows(const fs::path& file) {
  CADOFile db;
  if (!db.Open(file).ok() || !db.Prepare("PRAGMA integrity_check").ok()) return std::nullopt;
  auto check = db.Step();
  // A sound file yields a first row of exactly "ok"; any other row, or no row, means damage.
  if (!check.ok() || !*check || *db.ColumnText(0) != "ok") return std::nullopt;
  // Fails on a file without the event table, so a sound database of another schema still counts as
  // unsound.
  if (!db.Prepare("SELECT Num, Message FROM AuthEventLog ORDER BY AuthEventLog.Num ASC").ok()) {
    return std::nullopt;
  }
  std::vector<std::pair<int64_t, std::string>> rows;
  // Stops at a failed step as well as at the end, so a read error yields the rows read so far.
  for (auto row = db.Step(); row.ok() && *row; row = db.Step()) {
    rows.emplace_back(*db.ColumnInt(0), *db.ColumnText(1));
  }
  return rows;
}

// The stored Message that GenuineRows expects for row `num`: the text WriteEvents logs, wrapped as
// below; the WAL test inserts this exact text directly.
std::string MessageOf(int64_t num) {
  return "Add A Client [Cam" + std::to_string(num) + std::string(80, 'x') + "]";
}

// The numbers of the rows, among 1..last, that read back whole. Reading a
// damaged page can also yield rows of garbage that no tool can tell from real
// ones (a wild Num, empty texts); those are not counted.
std::set<int64_t> GenuineRows(const std::vector<std::pair<int64_t, std::string>>& rows,
                              int64_t last) {
  std::set<int64_t> genuine;
  for (const auto& [num, message] : rows) {
    // Both the number range and the exact text must match; e.g. with last 2000, a row (7, "") or a
    // row (90000, MessageOf(90000)) is dropped.
    if (num >= 1 && num <= last && message == MessageOf(num)) genuine.insert(num);
  }
  return genuine;
}

// Waits (without a time limit that matters) until `done` holds.
template <typename Pred>
bool Eventually(Pred done) {
  // Polls every 2 ms for up to 30 s, then tries once more, so a condition that turns true at the
  // deadline still counts.
  for (auto deadline = std::chrono::steady_clock::now() + 30s;
       std::chrono::steady_clock::now() < deadline; std::this_thread::sleep_for(2ms)) {
    if (done()) return true;
  }
  return done();
}

class LogRepairTest : public ::testing::Test {
 protected:
  // A fixed local time for the fake clock, so the event log writes to the file Db() names.
  LogRepairTest() : clock_(platform::FromLocalSystemTime({2024, 3, 0, 31, 12, 0, 0, 0}).value()) {}

  fs::path Folder() const { return tmp_.path() / "Log"; }
  fs::path Db() const { return Folder() / "Ledgerview20240331.mdb"; }
  // The first temporary name Start picks: the database path followed by "T".
  fs::path Temp() const { return Folder() / "Ledgerview20240331.mdbT"; }
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted so the expected lists below can be written in name order.
    std::sort(names.begin(), names.end());
    return names;
  }

  // Today's database with `rows` events, written by the event log itself.
  void WriteEvents(int rows) {
    EventLog log(tmp_.root(), clock_, {});
    for (int i = 1; i <= rows; ++i) {
      // ASSERT inside a void helper only returns from the helper; the calling test goes on and
      // fails later on the missing rows.
      ASSERT_TRUE(log.LogEvent(48, "Cam" + std::to_string(i) + std::string(80, 'x')).ok());
    }
  }

  // An empty event database (the template) at `file`.
  void MakeSoundCopy(const fs::path& file) { ASSERT_TRUE(EnsureTemplate(tmp_.root(), file).ok()); }

  // A stand-in for the sqlite3 tool: a script that gets the tool's arguments.
  // In the script, $temp is the copy to write (empty for the reading side of
  // the .recover pipeline) and $method is "recover-read", "recover-write" or
  // "clone".
  std::string FakeTool(const std::string& name, const std::string& body) {
    const fs::path script = tmp_.path() / name;
    // The last argument tells the role. ".recover" marks the reading side. ".clone '<temp>'"
    // carries the temp path between quotes. Any other last argument is the file the writing side
    // opens. E.g. a last argument of ".clone '/x/db.mdbT'" leaves temp=/x/db.mdbT.
    std::ofstream(script)
        << "#!/bin/sh\n"
           "for a in \"$@\"; do last=$a; done\n"
           "temp=\n"
           "case \"$last\" in\n"
           "  .recover) method=recover-read ;;\n"
           "  .clone*) method=clone; temp=${last#.clone \\'}; temp=${temp%\\'} ;;\n"
           "  *) method=recover-write; temp=$last ;;\n"
           "esac\n"
        << body << "\n";
    // Owner-only permissions, including execute, so LogRepair can run the script by its path; the
    // scripts live outside the Log folder, so FolderNames never lists them.
    fs::permissions(script, fs::perms::owner_all);
    return script.string();
  }

  kex::testing::TempRoot tmp_;
  platform::FakeClock clock_;
};

TEST_F(LogRepairTest, RealToolRecoversTheReadableRowsOfADamagedDatabase) {
  struct Case {
    const char* damage;
    std::function<void(const fs::path&)> apply;
    bool last_row_survives;
  };
  // Two kinds of damage. 0xff bytes over one middle page keep the rows on later pages, including
  // the last one. Cutting the file to half its pages loses every row past the cut.
  const Case cases[] = {
      {"a page in the middle overwritten",
       [](const fs::path& db) {
         const size_t pages = fs::file_size(db) / kPageSize;
         std::fstream f(db, std::ios::in | std::ios::out | std::ios::binary);
         // Starting 8 bytes into the page and stopping 16 bytes short keeps the write within one
         // page; e.g. 45 pages puts it at byte 22*4096+8 = 90120.
         f.seekp(static_cast<std::streamoff>(pages / 2 * kPageSize + 8));
         const std::string junk(kPageSize - 16, '\xff');
         f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
       },
       true},
      {"truncated to half",
       [](const fs::path& db) {
         fs::resize_file(db, fs::file_size(db) / 2 / kPageSize * kPageSize);
       },
       false},
  };
  WriteEvents(kRows);
  // Each case restores this healthy image first, so the damage of the two cases never adds up.
  const std::string healthy = Bytes(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    Write(Db(), healthy);
    c.apply(Db());
    // The damage must make the file unsound, or a successful repair would prove nothing.
    ASSERT_FALSE(SoundRows(Db()).has_value());

    std::vector<RepairProgress> seen;
    Status st = RunRepair(
        Db(), {},
        [&](const RepairProgress& p) {
          seen.push_back(p);
          return true;
        },
        1ms);
    ASSERT_TRUE(st.ok()) << st.ToString();

    auto rows = SoundRows(Db());
    ASSERT_TRUE(rows.has_value());
    const std::set<int64_t> genuine = GenuineRows(*rows, kRows);
    // Above a quarter and below all: readable rows were kept, and the damage really lost some.
    EXPECT_GT(genuine.size(), static_cast<size_t>(kRows / 4));
    EXPECT_LT(genuine.size(), static_cast<size_t>(kRows));
    EXPECT_EQ(genuine.contains(kRows), c.last_row_survives);
    // Nothing but the database is left in the folder: no temporary copy and no other file.
    EXPECT_EQ(FolderNames(), std::vector<std::string>{Db().filename().string()});
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(seen.back().done);
    // The last report is the done one, with the bar full.
    EXPECT_EQ(seen.back().position, seen.back().range);
  }
}

TEST_F(LogRepairTest, WriteAheadLogIsInTheCopyAndNotAppliedAgain) {
  WriteEvents(kRows);
  // A crash left committed rows in the write-ahead log: copy the files while a
  // writer holds them open.
  const fs::path crashed = Folder() / "Ledgerview20240330.mdb";
  {
    CADOFile writer;
    ASSERT_TRUE(writer.Open(Db()).ok());
    // With automatic checkpoints off, the 50 inserts stay in the -wal file and never reach the
    // main file.
    ASSERT_TRUE(writer.Execute("PRAGMA wal_autocheckpoint=0").ok());
    for (int i = kRows + 1; i <= kRows + 50; ++i) {
      ASSERT_TRUE(
          writer.Execute("INSERT INTO AuthEventLog (Message) VALUES ('" + MessageOf(i) + "')")
              .ok());
    }
    // Copying while the writer is open captures a main file without the new rows and a log that
    // holds them, as a crash would leave them.
    fs::copy_file(Db(), crashed);
    fs::copy_file(fs::path(Db().string() + "-wal"), fs::path(crashed.string() + "-wal"));
  }
  // Damage a page the log does not cover.
  {
    std::fstream f(crashed, std::ios::in | std::ios::out | std::ios::binary);
    f.seekp(static_cast<std::streamoff>(fs::file_size(crashed) / kPageSize / 2 * kPageSize + 8));
    f.write(std::string(kPageSize - 16, '\xff').data(), kPageSize - 16);
  }

  Status st = RunRepair(crashed, {}, {}, 1ms);
  ASSERT_TRUE(st.ok()) << st.ToString();
  auto rows = SoundRows(crashed);  // opens in WAL mode: a stale log would be applied here
  ASSERT_TRUE(rows.has_value());
  const std::set<int64_t> genuine = GenuineRows(*rows, kRows + 50);
  // Rows kRows+1..kRows+50 existed only in the log, so finding each of them shows that the copy
  // took them from it.
  for (int64_t num = kRows + 1; num <= kRows + 50; ++num) EXPECT_TRUE(genuine.contains(num)) << num;
  EXPECT_FALSE(fs::exists(crashed.string() + "T"));
}

TEST_F(LogRepairTest, FileThatIsNoDatabaseIsLeftAsItIs) {
  fs::create_directories(Folder());
  // Fixed seed, so the 64 KiB of noise is the same on every run.
  std::mt19937 rng(7);
  std::string junk(64 * 1024, '\0');
  for (char& c : junk) c = static_cast<char>(rng());
  Write(Db(), junk);

  Status st = RunRepair(Db(), {}, {}, 1ms);  // the real tool, every method
  // No method leaves a copy that passes the check, and RunRepair reports Corruption.
  EXPECT_EQ(st.code(), Status::Code::kCorruption) << st.ToString();
  EXPECT_EQ(Bytes(Db()), junk);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{Db().filename().string()});
}

TEST_F(LogRepairTest, OnlyTheCheckOfTheCopyDecides) {
  WriteEvents(3);
  const std::string original = Bytes(Db());
  const fs::path sound = tmp_.path() / "sound.mdb";
  MakeSoundCopy(sound);
  const fs::path other = tmp_.path() / "other.mdb";
  {
    CADOFile db;
    ASSERT_TRUE(db.Open(other, {.create = true}).ok());
    // A sound database, but one without the AuthEventLog table.
    ASSERT_TRUE(db.Execute("CREATE TABLE Something (a)").ok());
  }
  const fs::path junk = tmp_.path() / "junk.mdb";
  // 8 KiB of one repeated byte: not a database at all.
  Write(junk, std::string(8192, 'j'));

  struct Case {
    const char* what;
    std::string writes;  // the file the tool leaves as the copy; "" for none
    int exit_code;
    bool replaced;
  };
  // The first case exits with 3 and is replaced; the others exit with 0 and are not, so the exit
  // code plays no part.
  const Case cases[] = {
      {"sound copy, tool reports failure", sound.string(), 3, true},
      {"copy without the event table", other.string(), 0, false},
      {"copy that is no database", junk.string(), 0, false},
      {"no copy at all", "", 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Write(Db(), original);
    const std::string tool =
        FakeTool("fake", "[ -n \"$temp\" ] && [ -n '" + c.writes + "' ] && cp '" + c.writes +
                             "' \"$temp\"\nexit " + std::to_string(c.exit_code));
    // Only .recover, so a failed copy is not retried with .clone and each case shows one method's
    // outcome.
    Status st = RunRepair(Db(), {.tool = tool, .methods = {RepairMethod::kRecover}}, {}, 1ms);
    EXPECT_EQ(st.ok(), c.replaced) << st.ToString();
    EXPECT_EQ(Bytes(Db()), c.replaced ? Bytes(sound) : original);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{Db().filename().string()});
  }
}

TEST_F(LogRepairTest, NextMethodRunsWhenACopyFailsTheCheck) {
  WriteEvents(3);
  const fs::path sound = tmp_.path() / "sound.mdb";
  MakeSoundCopy(sound);
  // Each call appends its role to "calls". The .recover writer leaves the word junk, which fails
  // the check, and .clone copies the sound database.
  const std::string tool =
      FakeTool("fake", "echo \"$method\" >> '" + (tmp_.path() / "calls").string() +
                           "'\n"
                           "case $method in\n"
                           "  recover-write) echo junk > \"$temp\" ;;\n"
                           "  clone) cp '" +
                           sound.string() +
                           "' \"$temp\" ;;\n"
                           "esac");
  Status st = RunRepair(Db(), {.tool = tool}, {}, 1ms);
  ASSERT_TRUE(st.ok()) << st.ToString();
  EXPECT_EQ(Bytes(Db()), Bytes(sound));
  // The two sides of the .recover pipeline log in either order; .clone after.
  const std::string calls = Bytes(tmp_.path() / "calls");
  // Lengths, not text, are compared, because the two .recover processes may append their lines in
  // either order.
  EXPECT_EQ(calls.size(), std::string("recover-read\nrecover-write\nclone\n").size()) << calls;
  // .clone ran last, after both sides of the .recover pipeline.
  EXPECT_TRUE(calls.ends_with("\nclone\n")) << calls;
}

TEST_F(LogRepairTest, AbortKillsTheToolAndDeletesTheCopy) {
  WriteEvents(3);
  const std::string original = Bytes(Db());
  const fs::path pids = tmp_.path() / "pids";
  // Each process records its pid, and the writing side puts 5 bytes in the copy. The script then
  // execs sleep, so the recorded pid is the sleeping process that Abort must kill.
  const std::string slow = FakeTool("slow", "echo $$ >> '" + pids.string() +
                                                "'\n"
                                                "[ -n \"$temp\" ] && printf 12345 > \"$temp\"\n"
                                                "exec sleep 30");
  const RepairOptions options{.tool = slow, .methods = {RepairMethod::kRecover}};

  {
    LogRepair job;
    ASSERT_TRUE(job.Start(Db(), options).ok());
    EXPECT_EQ(job.temp_path(), Temp());
    RepairProgress p;
    // Position reaches 5 once the writer's bytes are in the copy, which shows that the position is
    // the size of the copy.
    ASSERT_TRUE(Eventually([&] { return (p = job.Poll()).position == 5; }));
    EXPECT_EQ(p.range, original.size());
    EXPECT_FALSE(p.done);
    // Finish refuses while the tool still runs.
    EXPECT_EQ(job.Finish().code(), Status::Code::kBusy);
    ASSERT_TRUE(Eventually([&] {  // both sides of the pipeline started
      const std::string started = Bytes(pids);
      return std::count(started.begin(), started.end(), '\n') == 2;
    }));

    // Aborted only after both pids are on file, so the kill check below covers both processes.
    job.Abort();
    // After Abort the job has failed, so Finish returns that failure.
    EXPECT_FALSE(job.Finish().ok());
    EXPECT_TRUE(job.Poll().done);
    std::istringstream started(Bytes(pids));
    for (pid_t pid; started >> pid;) {
      // ESRCH means no such process at all: SIGKILL ended each process and each was reaped,
      // leaving no zombie.
      EXPECT_TRUE(::kill(pid, 0) != 0 && errno == ESRCH) << pid;  // killed and collected
    }
    EXPECT_EQ(Bytes(Db()), original);
    EXPECT_EQ(FolderNames(), std::vector<std::string>{Db().filename().string()});
  }

  // The same through RunRepair, aborted by its progress callback.
  Status st = RunRepair(
      Db(), options, [](const RepairProgress& p) { return p.position < 5; }, 1ms);
  // The callback returns false on the first report at 5 bytes, and RunRepair then aborts and
  // fails.
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(Bytes(Db()), original);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{Db().filename().string()});
}

TEST_F(LogRepairTest, StartFailures) {
  fs::create_directories(Folder());
  const fs::path marker = tmp_.path() / "tool-ran";
  const std::string tool = FakeTool("fake", "touch '" + marker.string() + "'");
  // A directory named like a database: it exists, but it has no file size to read.
  fs::create_directories(Folder() / "Folder.mdb");

  struct Case {
    const char* what;
    fs::path db;
    std::string tool;
    Status::Code code;
  };
  // The marker file shows that the tool never ran, so in each case Start failed before or at
  // starting the pipeline.
  const Case cases[] = {
      {"missing tool", Db(), "kex-no-such-sqlite3", Status::Code::kNotFound},
      {"missing database", Folder() / "Ledgerview20240101.mdb", tool, Status::Code::kNotFound},
      {"database is a folder", Folder() / "Folder.mdb", tool, Status::Code::kIoError},
  };
  // Db() exists, so the missing-tool case passes the database checks and fails only when starting
  // the pipeline.
  Write(Db(), "whatever");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LogRepair job;
    Status st = job.Start(c.db, {.tool = c.tool});
    EXPECT_EQ(st.code(), c.code) << st.ToString();
    // After a failed Start, Poll still reports done, and Finish repeats Start's error code.
    EXPECT_TRUE(job.Poll().done);
    EXPECT_EQ(job.Finish().code(), c.code);
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"Folder.mdb", Db().filename().string()}));
  }
}

TEST_F(LogRepairTest, TemporaryNameSkipsExistingFilesAndLockFileGoes) {
  WriteEvents(3);
  const fs::path sound = tmp_.path() / "sound.mdb";
  MakeSoundCopy(sound);
  // Occupies the first temporary name, so Start must pick the "TT" name and leave this file alone.
  Write(Temp(), "someone else's");
  const fs::path lock = Folder() / "Ledgerview20240331.ldb";
  Write(lock, "");

  LogRepair job;
  ASSERT_TRUE(job.Start(Db(), {.tool = FakeTool("fake", "[ -n \"$temp\" ] && cp '" +
                                                            sound.string() + "' \"$temp\""),
                               .methods = {RepairMethod::kRecover}})
                  .ok());
  EXPECT_EQ(job.temp_path(), Folder() / "Ledgerview20240331.mdbTT");
  EXPECT_FALSE(fs::exists(lock));
  // Waits with no limit instead of polling, so the next Poll already sees the ended tool and
  // reports done.
  ASSERT_TRUE(job.WaitForTool(platform::kWaitForever));
  ASSERT_TRUE(job.Poll().done);
  ASSERT_TRUE(job.Finish().ok()) << job.failure().ToString();
  EXPECT_EQ(Bytes(Db()), Bytes(sound));
  // The unrelated file under the first temporary name is untouched.
  EXPECT_EQ(Bytes(Temp()), "someone else's");
  EXPECT_EQ(FolderNames(),
            (std::vector<std::string>{Db().filename().string(), Temp().filename().string()}));
}

}  // namespace
}  // namespace kex::gatekeep
