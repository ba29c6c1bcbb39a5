/*
 * Converts dates and times between ISO text, chrono values and OLE dates. The parsers accept only
 * the fixed-width forms "YYYY-MM-DD" and "HH:MM:SS", and the two joined by one space, checking the
 * digits of each field. OLE conversion goes through the platform SystemTime after range checks.
 * AddSeconds brings a time of day back into 0 to 86399 seconds and moves the date to match.
 */
#include "ledgerview/filter/filter_dates.h"

#include <cstdio>

#include "platform/clock.h"

namespace kex::ledgerview {
namespace {

using std::chrono::days;
using std::chrono::seconds;
using std::chrono::sys_days;
using std::chrono::year_month_day;

constexpr int64_t kDaySeconds = 86400;

// The value of `n` decimal digits at `text`; nullopt unless all are digits.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t n) {
  // Bounds are checked first, so a short string is refused instead of read past its end.
  if (pos + n > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  return value;
}

bool YearInRange(const year_month_day& date) {
  // ok() refuses impossible days such as February 30; years are limited to 100 to 9999.
  return date.ok() && static_cast<int>(date.year()) >= 100 && static_cast<int>(date.year()) <= 9999;
}

}  // namespace

std::string FormatDate(year_month_day date) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
  return buf;
}

std::string FormatTime(seconds time) {
  const auto s = static_cast<long long>(time.count());
  char buf[32];
  // The hours are not wrapped, so 86400 seconds prints "24:00:00", which ParseTime accepts back.
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", s / 3600, (s / 60) % 60, s % 60);
  return buf;
}

std::string FormatDateTime(const DateTime& value) {
  return FormatDate(value.date) + " " + FormatTime(value.time);
}

std::optional<year_month_day> ParseDate(std::string_view text) {
  // The width is fixed, so "2026-3-1" is refused.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  auto y = Digits(text, 0, 4);
  auto m = Digits(text, 5, 2);
  auto d = Digits(text, 8, 2);
  if (!y || !m || !d) return std::nullopt;
  const year_month_day date{std::chrono::year(*y), std::chrono::month(static_cast<unsigned>(*m)),
                            std::chrono::day(static_cast<unsigned>(*d))};
  if (!YearInRange(date)) return std::nullopt;
  return date;
}

std::optional<seconds> ParseTime(std::string_view text) {
  if (text.size() != 8 || text[2] != ':' || text[5] != ':') return std::nullopt;
  auto h = Digits(text, 0, 2);
  auto m = Digits(text, 3, 2);
  auto s = Digits(text, 6, 2);
  if (!h || !m || !s || *m > 59 || *s > 59) return std::nullopt;
  // Exactly "24:00:00" is taken as the end of the day, 86400 seconds; any other hour above 23 is
  // refused.
  if (*h == 24 && *m == 0 && *s == 0) return seconds(kDaySeconds);
  if (*h > 23) return std::nullopt;
  return seconds(*h * 3600 + *m * 60 + *s);
}

std::optional<DateTime> ParseDateTime(std::string_view text) {
  // For example, "2026-03-01 12:00:00" is 19 characters with the space at index 10.
  if (text.size() != 19 || text[10] != ' ') return std::nullopt;
  auto date = ParseDate(text.substr(0, 10));
  auto time = ParseTime(text.substr(11));
  if (!date || !time) return std::nullopt;
  return DateTime{*date, *time};
}

Result<double> OleDay(year_month_day date) { return ToOle(DateTime{date, seconds(0)}); }

Result<double> ToOle(const DateTime& value) {
  if (!YearInRange(value.date)) return Status::InvalidArgument("date out of range: " + FormatDate(value.date));
  if (value.time.count() < 0 || value.time.count() > kDaySeconds) {
    return Status::InvalidArgument("time of day out of range");
  }
  // The end of a day is the next midnight.
  const DateTime v = value.time.count() == kDaySeconds ? AddSeconds(value, seconds(0)) : value;
  const auto secs = v.time.count();
  platform::SystemTime st{};
  st.year = static_cast<uint16_t>(static_cast<int>(v.date.year()));
  st.month = static_cast<uint16_t>(static_cast<unsigned>(v.date.month()));
  st.day = static_cast<uint16_t>(static_cast<unsigned>(v.date.day()));
  st.hour = static_cast<uint16_t>(secs / 3600);
  st.minute = static_cast<uint16_t>((secs / 60) % 60);
  st.second = static_cast<uint16_t>(secs % 60);
  return platform::ToOleDate(st);
}

Result<DateTime> FromOle(double ole) {
  auto st = platform::FromOleDate(ole);
  if (!st.ok()) return st.status();
  const year_month_day date{std::chrono::year(st->year), std::chrono::month(st->month),
                            std::chrono::day(st->day)};
  // Only the hour, minute and second of the SystemTime are used, so the result is in whole
  // seconds.
  return DateTime{date, seconds(st->hour * 3600 + st->minute * 60 + st->second)};
}

DateTime AddSeconds(const DateTime& value, seconds delta) {
  const int64_t total = static_cast<int64_t>(value.time.count()) + delta.count();
  // Integer division truncates toward zero, so a negative total needs correcting. A total of -10
  // gives a shift of 0 and a rest of -10, corrected to a shift of -1 and a rest of 86390: the
  // previous day at 23:59:50.
  int64_t day_shift = total / kDaySeconds;
  int64_t rest = total % kDaySeconds;
  if (rest < 0) {
    rest += kDaySeconds;
    --day_shift;
  }
  // The days are added through sys_days, so month and year boundaries roll over.
  return DateTime{year_month_day(sys_days(value.date) + days(day_shift)), seconds(rest)};
}

}  // namespace kex::ledgerview
