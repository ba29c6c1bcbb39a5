#include "keyledger/store/expiry.h"

#include <gtest/gtest.h>

namespace kex::keyledger {
namespace {

TEST(ExpiryTest, AddDaysWalksMonthByMonth) {
  const struct {
    CalendarDate from;
    int days;
    CalendarDate to;
  } kCases[] = {
      {{2024, 1, 15}, 10, {2024, 1, 25}},
      {{2024, 1, 31}, 1, {2024, 2, 1}},
      {{2023, 2, 28}, 1, {2023, 3, 1}},
      {{2024, 2, 28}, 1, {2024, 2, 29}},
      {{2100, 2, 28}, 1, {2100, 2, 29}},  // every year divisible by 4 is a leap year
      {{2024, 12, 31}, 1, {2025, 1, 1}},
      {{2024, 1, 1}, 366, {2025, 1, 1}},
      {{2024, 11, 20}, 30, {2024, 12, 20}},
      {{0xFFFF, 12, 31}, 30, {0x10000, 1, 30}},  // past the 16-bit year, never wrapped
      {{2024, 0, 5}, 30, {2024, 0, 5}},          // month outside 1-12: unchanged
      {{2024, 13, 5}, 30, {2024, 13, 5}},
      {{0xFFFF, 0, 0}, 30, {0xFFFF, 0, 0}},
  };
  for (const auto& c : kCases) {
    const CalendarDate got = AddDays(c.from, c.days);
    EXPECT_EQ(got, c.to) << c.from.year << "-" << c.from.month << "-" << c.from.day << " + " << c.days
                         << " gave " << got.year << "-" << got.month << "-" << got.day;
  }
}

AccountRecord WithValidUntil(Date3 until, uint32_t extra_flags = 0) {
  AccountRecord r{};
  r.flags = kFlagValidUntil | extra_flags;
  r.valid_until = until;
  r.last_use = {0xFFFF, 0, 0};
  return r;
}

TEST(ExpiryTest, ValidUntilDisablesOnItsDay) {
  const CalendarDate today{2024, 6, 10};
  const struct {
    Date3 until;
    bool disabled;
  } kCases[] = {
      {{2024, 6, 10}, true},   // today
      {{2024, 6, 9}, true},    // yesterday
      {{2024, 6, 11}, false},  // tomorrow
      {{2025, 1, 1}, false},
      {{2023, 12, 31}, true},
  };
  for (const auto& c : kCases) {
    AccountRecord r = WithValidUntil(c.until, kFlagInactivityLimit | 0x100);
    r.inactivity_days = 30;
    const ExpiryCheck check = CheckRecordExpiry(r, today);
    EXPECT_EQ(check.disabled, c.disabled) << c.until.year << "-" << c.until.month << "-" << c.until.day;
    EXPECT_EQ(r.disabled != 0, c.disabled);
    if (c.disabled) {
      EXPECT_EQ(+r.flags, 0x04u);  // bit 3 and every bit above 7 cleared
    } else {
      EXPECT_EQ(+r.flags, kFlagValidUntil | kFlagInactivityLimit | 0x100u);
    }
  }
}

TEST(ExpiryTest, InactivityLimitCountsFromLastUse) {
  const struct {
    Date3 last_use;
    CalendarDate today;
    bool disabled;
  } kCases[] = {
      {{2024, 5, 1}, {2024, 5, 31}, false},  // exactly 30 days later
      {{2024, 5, 1}, {2024, 6, 1}, true},    // 31 days
      {{2024, 2, 1}, {2024, 3, 2}, false},   // February of a leap year has 29 days
      {{2024, 2, 1}, {2024, 3, 3}, true},
      {{0xFFFF, 0, 0}, {2099, 12, 31}, false},  // never used
      {{0xFFFF, 12, 31}, {2099, 12, 31}, false},
  };
  for (const auto& c : kCases) {
    AccountRecord r{};
    r.flags = kFlagInactivityLimit | kFlagPasswordChanged;
    r.inactivity_days = 30;
    r.last_use = c.last_use;
    const ExpiryCheck check = CheckRecordExpiry(r, c.today);
    EXPECT_EQ(check.disabled, c.disabled) << c.today.year << "-" << c.today.month << "-" << c.today.day;
    if (c.disabled) {
      EXPECT_EQ(+r.flags, kFlagPasswordChanged);
      EXPECT_EQ(+r.last_use.year, 0xFFFF);
    } else {
      EXPECT_EQ(+r.flags, kFlagInactivityLimit | kFlagPasswordChanged);
      EXPECT_EQ(+r.last_use.year, c.today.year);  // a successful check is a use
      EXPECT_EQ(+r.last_use.month, c.today.month);
      EXPECT_EQ(+r.last_use.day, c.today.day);
    }
  }
}

TEST(ExpiryTest, NeverUsedAccountDoesNotExpireAndIsUsedAfterOneCheck) {
  AccountRecord r{};
  r.flags = kFlagInactivityLimit;
  r.inactivity_days = 30;
  r.last_use = {0xFFFF, 0, 0};
  const ExpiryCheck first = CheckRecordExpiry(r, {2030, 3, 4});
  EXPECT_FALSE(first.disabled);
  EXPECT_TRUE(first.changed);
  EXPECT_EQ(+r.last_use.year, 2030);
  EXPECT_EQ(+r.last_use.month, 3);
  EXPECT_EQ(+r.last_use.day, 4);
  // From then on the limit counts.
  EXPECT_TRUE(CheckRecordExpiry(r, {2030, 4, 4}).disabled);
}

TEST(ExpiryTest, DisabledRecordIsLeftAlone) {
  AccountRecord r = WithValidUntil({2000, 1, 1});
  r.disabled = 1;
  const ExpiryCheck check = CheckRecordExpiry(r, {2024, 1, 1});
  EXPECT_TRUE(check.disabled);
  EXPECT_FALSE(check.changed);
  EXPECT_EQ(+r.flags, kFlagValidUntil);
}

TEST(ExpiryTest, RulesAloneDoNotTouchLastUse) {
  AccountRecord r{};
  r.flags = kFlagInactivityLimit;
  r.inactivity_days = 30;
  r.last_use = {2024, 5, 1};
  EXPECT_FALSE(ApplyExpiryRules(r, {2024, 5, 20}));
  EXPECT_EQ(+r.last_use.day, 1);
  EXPECT_EQ(+r.disabled, 0);
}

}  // namespace
}  // namespace kex::keyledger
