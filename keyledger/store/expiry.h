// Account expiry: the valid-until date and the inactivity limit of a record,
// with the store's own date arithmetic.
//
// Thread-safety: pure functions on the caller's record.
#pragma once

#include <compare>
#include <cstdint>

#include "keyledger/store/layout.h"
#include "platform/clock.h"

namespace kex::keyledger {

// A date whose year may run past the 16-bit field (a last-use year of 0xFFFF
// plus days stays after every real date).
struct CalendarDate {
  int year;
  int month;
  int day;
  friend auto operator<=>(const CalendarDate&, const CalendarDate&) = default;
};

CalendarDate ToCalendarDate(const Date3& d);
CalendarDate ToCalendarDate(const platform::SystemTime& t);

// `date` plus `days`, walking month by month with the Gregorian month lengths
// (a year divisible by 4 is a leap year). A date whose month is outside 1-12
// comes back unchanged.
CalendarDate AddDays(const CalendarDate& date, int days);

// The rules that disable an account by date, for a record that is not
// disabled yet:
//  - flag bit 3 and `today` on or after the valid-until date: disabled, the
//    flag word ANDed with 0xF7;
//  - flag bit 2 and `today` after last use + inactivity limit: disabled, the
//    flag word ANDed with 0xFB, the last-use year set to 0xFFFF.
// Returns true when the record was disabled (and so changed).
bool ApplyExpiryRules(AccountRecord& record, const CalendarDate& today);

struct ExpiryCheck {
  bool disabled;  // the account is disabled (now)
  bool changed;   // the record was written
};

// The expiry check of a login: a disabled record stays so; else the rules
// above; else the last-use date becomes `today` (a write, reported as a
// change).
ExpiryCheck CheckRecordExpiry(AccountRecord& record, const CalendarDate& today);

}  // namespace kex::keyledger
