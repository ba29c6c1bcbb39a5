/*
 * Tests the date helpers in filter_dates.h. It covers text round trips, refusal of malformed
 * texts, OLE values that must equal platform::ToOleDate exactly, and AddSeconds crossing day,
 * month and year ends. Expectations are exact equalities, so any change to the formats or to the
 * OLE day count fails a test.
 */
#include "ledgerview/filter/filter_dates.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace kex::ledgerview {
namespace {

using std::chrono::seconds;
using namespace std::chrono_literals;

// Does no checking, so an out-of-range year such as 10000 can reach OleDay to test its refusal.
constexpr std::chrono::year_month_day Day(int y, unsigned m, unsigned d) {
  return {std::chrono::year(y), std::chrono::month(m), std::chrono::day(d)};
}

TEST(FilterDatesTest, FormatsAndReadsBack) {
  const DateTime v{Day(2026, 3, 1), 8h + 5min + 9s};
  EXPECT_EQ(FormatDate(v.date), "2026-03-01");
  EXPECT_EQ(FormatTime(v.time), "08:05:09");
  EXPECT_EQ(FormatDateTime(v), "2026-03-01 08:05:09");
  EXPECT_EQ(ParseDateTime(FormatDateTime(v)), v);
  // 86400 s is the end-of-day case: it must format as "24:00:00" and read back as 86400, never
  // wrap to 00:00:00.
  EXPECT_EQ(FormatTime(seconds(86400)), "24:00:00");
  EXPECT_EQ(ParseTime("24:00:00"), seconds(86400));
  EXPECT_EQ(ParseTime("23:59:59"), seconds(86399));
  EXPECT_EQ(ParseDate("2024-02-29"), Day(2024, 2, 29));
}

TEST(FilterDatesTest, RefusesTextsOutsideTheFormats) {
  // Each text breaks one rule: an unpadded field, a wrong separator, a day that does not exist
  // (2025 is no leap year), month 13, a year below 100, a surrounding space, or a sign.
  for (const char* text : {"", "2026-3-01", "2026-03-1", "2026/03/01", "2026-02-30", "2025-02-29",
                           "2026-13-01", "0099-01-01", " 2026-03-01", "2026-03-01 ", "+026-03-01"}) {
    EXPECT_FALSE(ParseDate(text)) << text;
  }
  for (const char* text : {"", "8:00:00", "08:00", "24:00:01", "25:00:00", "23:60:00", "23:59:60",
                           "08-00-00", "08:00:0a"}) {
    EXPECT_FALSE(ParseTime(text)) << text;
  }
  // Needs both parts joined by exactly one space: two spaces, a 'T' or a lone part are refused.
  for (const char* text : {"2026-03-01", "2026-03-01  08:00:00", "2026-03-01T08:00:00", "08:00:00"}) {
    EXPECT_FALSE(ParseDateTime(text)) << text;
  }
}

TEST(FilterDatesTest, OleValuesEqualTheEventLogs) {
  // The server stores ToOleDate of the wall clock; a bound must compare equal.
  platform::SystemTime st{};
  st.year = 2026;
  st.month = 3;
  st.day = 1;
  st.hour = 17;
  st.second = 1;
  auto server = platform::ToOleDate(st);
  ASSERT_TRUE(server.ok());
  auto ours = ToOle({Day(2026, 3, 1), 17h + 1s});
  ASSERT_TRUE(ours.ok());
  // Exact double equality, so a bound built here matches a stored event time bit for bit.
  EXPECT_EQ(*ours, *server);

  EXPECT_EQ(*OleDay(Day(1899, 12, 30)), 0.0);
  // 46082 days lie between the epoch 1899-12-30 and 2026-03-01.
  EXPECT_EQ(*OleDay(Day(2026, 3, 1)), 46082.0);
  // The end of a day is the next midnight.
  EXPECT_EQ(*ToOle({Day(2026, 2, 28), seconds(86400)}), *OleDay(Day(2026, 3, 1)));

  auto back = FromOle(*ours);
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(*back, (DateTime{Day(2026, 3, 1), 17h + 1s}));

  // Year 10000 is past the 9999 limit.
  EXPECT_FALSE(OleDay(Day(10000, 1, 1)).ok());
  EXPECT_FALSE(ToOle({Day(2026, 3, 1), seconds(86401)}).ok());
}

TEST(FilterDatesTest, AddSecondsCrossesDays) {
  // The result's time is kept in 0..86399, so 23:59:59 + 1 s moves to the next midnight and
  // midnight - 1 s moves back to 23:59:59 of the day before.
  EXPECT_EQ(AddSeconds({Day(2026, 2, 28), 23h + 59min + 59s}, 1s), (DateTime{Day(2026, 3, 1), 0s}));
  EXPECT_EQ(AddSeconds({Day(2026, 3, 1), 0s}, -1s), (DateTime{Day(2026, 2, 28), 23h + 59min + 59s}));
  EXPECT_EQ(AddSeconds({Day(2025, 12, 31), 12h}, 24h), (DateTime{Day(2026, 1, 1), 12h}));
}

}  // namespace
}  // namespace kex::ledgerview
