#include "platform/crash_report.h"

#include <gtest/gtest.h>
#include <time.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "platform/profile_file.h"
#include "platform/testing/temp_root.h"
#include "platform/this_process.h"

namespace kex::platform::crash {
namespace {

bool operator==(const CivilTime& a, const CivilTime& b) {
  return a.year == b.year && a.month == b.month && a.day == b.day && a.hour == b.hour &&
         a.minute == b.minute && a.second == b.second;
}

std::string Show(const CivilTime& t) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buf;
}

TEST(CrashReportTest, CivilFromEpochAgreesWithTheCalendar) {
  const struct {
    int64_t seconds;
    CivilTime want;
  } cases[] = {
      {0, {1970, 1, 1, 0, 0, 0}},
      {-1, {1969, 12, 31, 23, 59, 59}},
      {951782400, {2000, 2, 29, 0, 0, 0}},
      {951868799, {2000, 2, 29, 23, 59, 59}},
      {4107542400, {2100, 3, 1, 0, 0, 0}},  // 2100 has no 29 February
      {253402300799, {9999, 12, 31, 23, 59, 59}},
  };
  for (const auto& c : cases) EXPECT_EQ(Show(CivilFromEpoch(c.seconds)), Show(c.want)) << c.seconds;

  // And with the C library over three centuries, at odd steps.
  for (int64_t t = -2208988800; t < 7258118400; t += 86400 * 37 + 3607) {
    const time_t tt = static_cast<time_t>(t);
    tm g {};
    ASSERT_NE(::gmtime_r(&tt, &g), nullptr);
    const CivilTime want{g.tm_year + 1900, g.tm_mon + 1, g.tm_mday, g.tm_hour, g.tm_min, g.tm_sec};
    ASSERT_TRUE(CivilFromEpoch(t) == want) << t << ": " << Show(CivilFromEpoch(t)) << " vs " << Show(want);
  }
}

TEST(CrashReportTest, ReportLinesAreExact) {
  static_assert(sizeof(uintptr_t) == 8, "the expected texts assume 64-bit addresses");
  ReportFields f;
  f.time = {2024, 3, 5, 7, 8, 9};
  f.millisecond = 45;
  f.program = "/opt/kex/Gatekeep";
  f.start_time = {2024, 3, 5, 6, 0, 1};
  f.module = "/usr/lib/libx.so";
  f.module_built = {2023, 12, 31, 23, 59, 58};
  f.module_start = 0x7f0000001000;
  f.module_end = 0x7f0000005000;
  f.code = 11;
  f.flags = 1;
  f.address = 0x7f0000001234;
  f.parameter_count = 1;
  char buf[1024];
  std::size_t n = FormatReport(f, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n),
            "DUMP(1.0.0.1)-2024/03/05-07:08:09.045\r\n"
            "ModuleName:/opt/kex/Gatekeep\r\n"
            "StartTime-2024/03/05-06:00:01\r\n"
            "ModuleLibrary:/usr/lib/libx.so\r\n"
            "MapBuilt:2023/12/31-23:59:58\r\n"
            "Adress:0x00007F0000001000-0x00007F0000005000\r\n"
            "ExceptionCode:0xB\r\n"
            "ExceptionFlags:0x1\r\n"
            "ExceptionAddress:0x00007F0000001234\r\n"
            "NumberParameters:0x1\r\n"
            "\r\n");

  f.module = nullptr;
  f.module_start = f.module_end = 0;
  f.code = 6;
  f.flags = 0xFFFFFFFA;
  f.address = 0x1000;
  f.parameter_count = 2;
  n = FormatReport(f, buf, sizeof buf);
  EXPECT_EQ(std::string(buf, n),
            "DUMP(1.0.0.1)-2024/03/05-07:08:09.045\r\n"
            "ModuleName:/opt/kex/Gatekeep\r\n"
            "StartTime-2024/03/05-06:00:01\r\n"
            "ModuleLibrary:Unknown File\r\n"
            "Adress:0x0000000000000000-0x0000000000000000\r\n"
            "ExceptionCode:0x6\r\n"
            "ExceptionFlags:0xFFFFFFFA\r\n"
            "ExceptionAddress:0x0000000000001000\r\n"
            "NumberParameters:0x2\r\n"
            "\r\n");

  // A buffer too small keeps what fits, terminated.
  char small[16];
  n = FormatReport(f, small, sizeof small);
  EXPECT_EQ(n, 15u);
  EXPECT_STREQ(small, "DUMP(1.0.0.1)-2");
}

TEST(CrashReportTest, FindModuleSpansEveryMappingOfTheFile) {
  testing::TempRoot temp;
  const std::string maps = temp.root().Path("maps").string();
  {
    std::ofstream out(maps);
    // Enough lines before the interesting ones that lines straddle the
    // reader's chunks.
    for (int i = 0; i < 120; ++i) {
      char line[128];
      std::snprintf(line, sizeof line, "%012x-%012x r--p 00000000 08:01 %d   /usr/lib/filler%d.so\n",
                    0x100000 + i * 0x2000, 0x101000 + i * 0x2000, 500 + i, i);
      out << line;
    }
    out << "555555554000-555555556000 r--p 00000000 08:01 1001                       /opt/kex/bin/gate keep\n"
           "555555556000-55555555a000 r-xp 00002000 08:01 1001                       /opt/kex/bin/gate keep\n"
           "55555555a000-55555555c000 rw-p 00006000 08:01 1001                       /opt/kex/bin/gate keep\n"
           "55555555c000-55555557d000 rw-p 00000000 00:00 0                          [heap]\n"
           "7ffff7dd0000-7ffff7df0000 r--p 00000000 08:01 2002                       /usr/lib/libc.so.6\n"
           "7ffff7df0000-7ffff7f00000 r-xp 00020000 08:01 2002                       /usr/lib/libc.so.6\n"
           "7ffff7f00000-7ffff7f10000 rw-p 00000000 00:00 0 \n"
           "7ffff7f10000-7ffff7f20000 r--p 00130000 08:01 2002                       /usr/lib/libc.so.6\n"
           "7ffff7f20000-7ffff7f30000 r--p 00000000 08:01 3003                       /usr/lib/libc.so.6 (deleted)\n"
           "7ffffffde000-7ffffffff000 rw-p 00000000 00:00 0                          [stack]\n";
  }
  const struct {
    uintptr_t address;
    const char* path;  // nullptr: no module
    uintptr_t start;
    uintptr_t end;
  } cases[] = {
      {0x555555557000, "/opt/kex/bin/gate keep", 0x555555554000, 0x55555555c000},
      {0x555555554000, "/opt/kex/bin/gate keep", 0x555555554000, 0x55555555c000},
      {0x7ffff7df1234, "/usr/lib/libc.so.6", 0x7ffff7dd0000, 0x7ffff7f20000},
      {0x7ffff7f25000, "/usr/lib/libc.so.6 (deleted)", 0x7ffff7f20000, 0x7ffff7f30000},
      {0x100800, "/usr/lib/filler0.so", 0x100000, 0x101000},
      {0x7ffff7f05000, nullptr, 0, 0},  // anonymous
      {0x55555555d000, nullptr, 0, 0},  // heap
      {0x7ffffffff000, nullptr, 0, 0},  // one past the stack
      {0, nullptr, 0, 0},
  };
  for (const auto& c : cases) {
    ModuleInfo m;
    const bool found = FindModule(maps.c_str(), c.address, &m);
    ASSERT_EQ(found, c.path != nullptr) << std::hex << c.address;
    if (!found) continue;
    EXPECT_STREQ(m.path, c.path) << std::hex << c.address;
    EXPECT_EQ(m.start, c.start) << std::hex << c.address;
    EXPECT_EQ(m.end, c.end) << std::hex << c.address;
  }
  ModuleInfo m;
  EXPECT_FALSE(FindModule(temp.root().Path("no-such-maps").c_str(), 0x555555557000, &m));

  // The process's own map names this program for one of its functions.
  ASSERT_TRUE(FindModule("/proc/self/maps", reinterpret_cast<uintptr_t>(&CivilFromEpoch), &m));
  EXPECT_EQ(std::string(m.path), ThisProgramPath()->string());
  EXPECT_LE(m.start, reinterpret_cast<uintptr_t>(&CivilFromEpoch));
  EXPECT_GT(m.end, reinterpret_cast<uintptr_t>(&CivilFromEpoch));
}

TEST(CrashReportTest, ReadProfileIntReadsLikeTheProfileFile) {
  testing::TempRoot temp;
  const std::string long_comment = "; " + std::string(5000, 'x');
  const struct {
    const char* name;
    std::string text;  // "" with missing: no file
    bool missing;
    int want;
  } cases[] = {
      {"no file", "", true, 42},
      {"plain", "[WatchDog]\nAutoRestart=0\n", false, 0},
      {"case, blanks and CR LF", "[watchdog]\r\n  autorestart = 1 \r\n", false, 1},
      {"after another section", "[Other]\nAutoRestart=0\n[WatchDog]\nAutoRestart=7\n", false, 7},
      {"only the first section", "[WatchDog]\nOther=1\n[WatchDog]\nAutoRestart=0\n", false, 42},
      {"first key wins", "[WatchDog]\nAutoRestart=1\nAutoRestart=0\n", false, 1},
      {"comments", "[WatchDog]\n;AutoRestart=0\n#AutoRestart=0\nAutoRestart=\"5\"\n", false, 5},
      {"single quotes", "[WatchDog]\nAutoRestart='3'\n", false, 3},
      {"unmatched quote", "[WatchDog]\nAutoRestart='3\n", false, 42},
      {"sign and rest", "[WatchDog]\nAutoRestart=-3x\n", false, -3},
      {"no digits", "[WatchDog]\nAutoRestart=abc\n", false, 42},
      {"empty", "[WatchDog]\nAutoRestart=\n", false, 42},
      {"too big", "[WatchDog]\nAutoRestart=99999999999\n", false, -1},
      {"before any section", "AutoRestart=0\n[WatchDog]\n", false, 42},
      {"blanks in brackets, no last line feed", "[ WatchDog ]\nAutoRestart=0", false, 0},
      {"long line", "[WatchDog]\n" + long_comment + "\nAutoRestart=0\n", false, 0},
  };
  int i = 0;
  for (const auto& c : cases) {
    const std::filesystem::path path = temp.root().Path("switch" + std::to_string(i++) + ".ini");
    if (!c.missing) std::ofstream(path, std::ios::binary) << c.text;
    EXPECT_EQ(ReadProfileInt(path.c_str(), "WatchDog", "AutoRestart", 42), c.want) << c.name;
    EXPECT_EQ(ProfileFile(path).GetInt("WatchDog", "AutoRestart", 42), c.want) << c.name;
  }
}

}  // namespace
}  // namespace kex::platform::crash
