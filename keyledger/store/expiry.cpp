#include "keyledger/store/expiry.h"

namespace kex::keyledger {
namespace {

int DaysInMonth(int month, int year) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month == 2 && year % 4 == 0) return 29;
  return kDays[month - 1];
}

}  // namespace

CalendarDate ToCalendarDate(const Date3& d) { return {d.year, d.month, d.day}; }

CalendarDate ToCalendarDate(const platform::SystemTime& t) { return {t.year, t.month, t.day}; }

CalendarDate AddDays(const CalendarDate& date, int days) {
  if (date.month < 1 || date.month > 12) return date;
  CalendarDate out = date;
  out.day += days;
  while (out.day > DaysInMonth(out.month, out.year)) {
    out.day -= DaysInMonth(out.month, out.year);
    if (++out.month > 12) {
      out.month = 1;
      ++out.year;
    }
  }
  return out;
}

bool ApplyExpiryRules(AccountRecord& record, const CalendarDate& today) {
  if ((record.flags & kFlagValidUntil) != 0 && today >= ToCalendarDate(record.valid_until)) {
    record.disabled = 1;
    record.flags &= 0xF7;
    return true;
  }
  if ((record.flags & kFlagInactivityLimit) != 0 &&
      today > AddDays(ToCalendarDate(record.last_use), record.inactivity_days)) {
    record.disabled = 1;
    record.flags &= 0xFB;
    record.last_use.year = 0xFFFF;
    return true;
  }
  return false;
}

ExpiryCheck CheckRecordExpiry(AccountRecord& record, const CalendarDate& today) {
  if (record.disabled != 0) return {true, false};
  if (ApplyExpiryRules(record, today)) return {true, true};
  record.last_use.year = static_cast<uint16_t>(today.year);
  record.last_use.month = static_cast<uint16_t>(today.month);
  record.last_use.day = static_cast<uint16_t>(today.day);
  return {false, true};
}

}  // namespace kex::keyledger
