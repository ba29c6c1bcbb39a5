// Dates and times inside the filter texts, and their OLE-date values.
//
// The texts use one fixed locale: date "YYYY-MM-DD", time "HH:MM:SS", both
// "YYYY-MM-DD HH:MM:SS". OLE dates (days since 1899-12-30 as a double) are
// the wall clock of the event databases: no time-zone arithmetic happens
// here, and values equal those platform::ToOleDate gives the event log.
//
// A time of day runs from 00:00:00 to 23:59:59; the one exception is
// "24:00:00", the end of a day (the upper bound one second after 23:59:59),
// which the formatter writes for 86400 s and the parser reads back.
//
// Thread-safety: pure functions.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "platform/status.h"

namespace kex::ledgerview {

// A civil date and a time of day, as the filter dialog's pickers hold them.
struct DateTime {
  std::chrono::year_month_day date{};
  std::chrono::seconds time{0};  // 0 .. 86399 (86400 only as an end of day)

  friend bool operator==(const DateTime&, const DateTime&) = default;
};

std::string FormatDate(std::chrono::year_month_day date);  // "2026-03-01"
// "08:00:00"; 86400 s gives "24:00:00". REQUIRES: 0 <= time <= 86400 s.
std::string FormatTime(std::chrono::seconds time);
std::string FormatDateTime(const DateTime& value);  // "2026-03-01 08:00:00"

// Strict readers of the formats above: exact digit counts, existing dates
// (years 100-9999, as OLE dates allow), no surrounding spaces.
std::optional<std::chrono::year_month_day> ParseDate(std::string_view text);
// 00:00:00 .. 23:59:59, or exactly 24:00:00 (86400 s).
std::optional<std::chrono::seconds> ParseTime(std::string_view text);
// "date time" with one space; the time may be 24:00:00.
std::optional<DateTime> ParseDateTime(std::string_view text);

// The OLE date of midnight of `date` (a whole number). InvalidArgument for a
// year outside 100-9999 or an invalid date.
Result<double> OleDay(std::chrono::year_month_day date);
// The OLE date of `value`: OleDay(date) + time / 86400 (so 24:00:00 is the
// next midnight). InvalidArgument as OleDay, or for a time outside 0..86400 s.
Result<double> ToOle(const DateTime& value);
// The date and time of day (rounded to the nearest second) of an OLE date.
// InvalidArgument for NaN or a value outside years 100-9999.
Result<DateTime> FromOle(double ole);

// `value` moved by `delta` (may cross days); the result's time is 0..86399.
DateTime AddSeconds(const DateTime& value, std::chrono::seconds delta);

}  // namespace kex::ledgerview
