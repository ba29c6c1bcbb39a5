/*
 * Tests the generalized-time helpers: fixed formatting, parsing of accepted forms into UTC with
 * the weekday filled in, rejection of malformed or out-of-range text, and a format-then-parse
 * round trip.
 */
#include "keyledger/directory/generalized_time.h"

#include <gtest/gtest.h>

namespace kex::keyledger::directory {
namespace {

// The braces follow SystemTime's member order, with day_of_week third. dow defaults to 0, but
// parsed results carry a real weekday, so every parse case must pass the right one.
platform::SystemTime At(uint16_t y, uint16_t mo, uint16_t d, uint16_t h, uint16_t mi, uint16_t s, uint16_t ms = 0,
                        uint16_t dow = 0) {
  return {y, mo, dow, d, h, mi, s, ms};
}

TEST(GeneralizedTimeTest, FormatsWindowEnds) {
  EXPECT_EQ(FormatWindowTime(At(2025, 1, 2, 3, 4, 5)), "20250102030405.0Z");
  // Milliseconds are not part of the window.
  EXPECT_EQ(FormatWindowTime(At(1999, 12, 31, 23, 59, 59, 999)), "19991231235959.0Z");
}

TEST(GeneralizedTimeTest, ParsesToUtc) {
  struct Case {
    const char* text;
    platform::SystemTime utc;
  };
  // Offsets are subtracted to reach UTC: "+0130" turns 03:04 into 01:34, and "-0100" moves 23:30
  // on 28 February 2024 forward to 00:30 on the leap day.
  const Case cases[] = {
      {"20250102030405Z", At(2025, 1, 2, 3, 4, 5, 0, 4)},           // a Thursday
      {"20250102030405.0Z", At(2025, 1, 2, 3, 4, 5, 0, 4)},
      {"20250102030405.25Z", At(2025, 1, 2, 3, 4, 5, 250, 4)},
      {"20250102030405,1239Z", At(2025, 1, 2, 3, 4, 5, 123, 4)},
      {"20250102030405+0000", At(2025, 1, 2, 3, 4, 5, 0, 4)},
      {"20250102030405+0130", At(2025, 1, 2, 1, 34, 5, 0, 4)},
      {"20250101003000+0100", At(2024, 12, 31, 23, 30, 0, 0, 2)},  // back over the year's end
      {"20240228233000-0100", At(2024, 2, 29, 0, 30, 0, 0, 4)},    // into a leap day
      {"20161231235960Z", At(2016, 12, 31, 23, 59, 59, 0, 6)},     // leap second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<platform::SystemTime> t = ParseGeneralizedTime(c.text);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(*t, c.utc) << t->year << "-" << t->month << "-" << t->day << " " << t->hour << ":" << t->minute
                         << ":" << t->second << "." << t->milliseconds << " dow " << t->day_of_week;
  }
}

TEST(GeneralizedTimeTest, RefusesGarbage) {
  // Each entry breaks one rule of the parser, ranging from a missing zone and short forms to
  // calendar limits and the year range.
  const char* cases[] = {
      "",
      "garbage",
      "20250102030405",       // no zone
      "2025010203Z",          // hour only
      "202501020304Z",        // no seconds
      "20250102030405.Z",     // empty fraction
      "20250102030405ZZ",     // trailing
      "20250102030405+01",    // short offset
      "20250102030405+2400",  // offset out of range
      "20251302030405Z",      // month 13
      "20250230030405Z",      // 30 February
      "20230229030405Z",      // not a leap year
      "20250102240405Z",      // hour 24
      "20250102036005Z",      // minute 60
      "20250102030461Z",      // second 61
      "2025-01-02T03:04:05Z",
      "+0250102030405Z",
      "15001231120000Z",      // before 1601
  };
  for (const char* text : cases) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseGeneralizedTime(text).has_value());
  }
}

TEST(GeneralizedTimeTest, FormattedTimeParsesBack) {
  // Milliseconds must be 0, because FormatWindowTime drops them. The weekday must be the true one
  // (2, a Tuesday), or the parsed value will not compare equal.
  const platform::SystemTime t = At(2031, 7, 15, 12, 0, 59, 0, 2);
  EXPECT_EQ(ParseGeneralizedTime(FormatWindowTime(t)), t);
}

}  // namespace
}  // namespace kex::keyledger::directory
