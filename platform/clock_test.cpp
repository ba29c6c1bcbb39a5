#include "platform/clock.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <ctime>

namespace kex::platform {
namespace {

SystemTime St(uint16_t y, uint16_t mo, uint16_t d, uint16_t h = 0, uint16_t mi = 0, uint16_t s = 0) {
  SystemTime st {};
  st.year = y;
  st.month = mo;
  st.day = d;
  st.hour = h;
  st.minute = mi;
  st.second = s;
  return st;
}

TEST(ClockTest, OleDatesOfKnownDays) {
  struct Case {
    SystemTime st;
    double ole;
    uint16_t dow;
  } cases[] = {
      {St(1899, 12, 30), 0.0, 6},
      {St(1899, 12, 30, 12), 0.5, 6},
      {St(1899, 12, 29, 6), -1.25, 5},   // before the epoch the time still counts forward
      {St(1900, 1, 1), 2.0, 1},
      {St(2000, 1, 1), 36526.0, 6},
      {St(2026, 12, 12, 18), 46368.75, 6},
      {St(100, 1, 1), -657434.0, 5},
      {St(9999, 12, 31, 23, 59, 59), 2958465.0 + 86399.0 / 86400.0, 5},
  };
  for (const Case& c : cases) {
    Result<double> ole = ToOleDate(c.st);
    ASSERT_TRUE(ole.ok()) << c.ole;
    EXPECT_DOUBLE_EQ(*ole, c.ole);
    Result<SystemTime> back = FromOleDate(c.ole);
    ASSERT_TRUE(back.ok()) << c.ole;
    SystemTime expected = c.st;
    expected.day_of_week = c.dow;
    EXPECT_TRUE(*back == expected) << c.ole << " gave " << back->year << "-" << back->month << "-"
                                   << back->day << " " << back->hour << ":" << back->minute;
  }
}

TEST(ClockTest, OleDatesRoundToTheSecondAndRefuseNonsense) {
  Result<SystemTime> late = FromOleDate(1.0 - 0.1 / 86400.0);  // 23:59:59.9 of day 0
  ASSERT_TRUE(late.ok());
  EXPECT_EQ(late->day, 31);
  EXPECT_EQ(late->hour, 0);

  for (const double bad : {std::nan(""), -657435.0, 2958466.0}) EXPECT_FALSE(FromOleDate(bad).ok()) << bad;
  for (const SystemTime& bad : {St(2026, 13, 1), St(2026, 2, 29), St(2026, 4, 31), St(2026, 1, 1, 24),
                                St(99, 1, 1)}) {
    EXPECT_FALSE(ToOleDate(bad).ok()) << bad.year << "-" << bad.month << "-" << bad.day;
  }
  EXPECT_TRUE(ToOleDate(St(2024, 2, 29)).ok());
}

TEST(ClockTest, LocalTimeFollowsTheTimeZone) {
  ::setenv("TZ", "JST-9", 1);  // UTC+9 as a POSIX rule: needs no zone files
  ::tzset();
  const TimePoint t = std::chrono::system_clock::from_time_t(0) + std::chrono::milliseconds(1234);
  const SystemTime st = ToLocalSystemTime(t);
  SystemTime expected = St(1970, 1, 1, 9, 0, 1);
  expected.day_of_week = 4;
  expected.milliseconds = 234;
  EXPECT_TRUE(st == expected) << st.hour << ":" << st.minute << ":" << st.second;
  Result<TimePoint> back = FromLocalSystemTime(st);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, t);
  EXPECT_FALSE(FromLocalSystemTime(St(2026, 2, 30)).ok());
  ::unsetenv("TZ");
  ::tzset();
}

TEST(ClockTest, FakeClockMovesOnlyWhenTold) {
  FakeClock clock(std::chrono::system_clock::from_time_t(86400 * 365));
  const TimePoint start = clock.Now();
  EXPECT_EQ(clock.Now(), start);
  clock.Advance(std::chrono::hours(25));
  EXPECT_EQ(clock.Now() - start, std::chrono::hours(25));
}

}  // namespace
}  // namespace kex::platform
