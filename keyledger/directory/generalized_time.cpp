/*
 * Converts between SystemTime values and the directory's generalized-time text. FormatWindowTime
 * prints a fixed UTC form with a zero fraction, which ParseGeneralizedTime accepts again. Parsing
 * reads fixed-width digit fields, an optional fraction and a zone, shifts by the zone offset with
 * std::chrono calendar arithmetic, and refuses any result outside the years 1601-9999.
 */
#include "keyledger/directory/generalized_time.h"

#include <chrono>
#include <cstdio>

namespace kex::keyledger::directory {
namespace {

// The number in `text[pos, pos + n)` when all are digits, else -1.
int Digits(std::string_view text, std::size_t pos, std::size_t n) {
  if (pos + n > text.size()) return -1;
  int v = 0;
  for (std::size_t i = pos; i < pos + n; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    v = v * 10 + (text[i] - '0');
  }
  return v;
}

}  // namespace

std::string FormatWindowTime(const platform::SystemTime& utc) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%04u%02u%02u%02u%02u%02u.0Z", unsigned{utc.year}, unsigned{utc.month},
                unsigned{utc.day}, unsigned{utc.hour}, unsigned{utc.minute}, unsigned{utc.second});
  return buf;
}

std::optional<platform::SystemTime> ParseGeneralizedTime(std::string_view text) {
  using namespace std::chrono;
  const int year = Digits(text, 0, 4);
  const int month = Digits(text, 4, 2);
  const int day = Digits(text, 6, 2);
  const int hour = Digits(text, 8, 2);
  const int minute = Digits(text, 10, 2);
  int second = Digits(text, 12, 2);
  // A negative value marks a missing or non-digit field, which is how short forms such as
  // "202501020304Z" are refused.
  if (year < 0 || month < 0 || day < 0 || hour < 0 || minute < 0 || second < 0) return std::nullopt;
  if (hour > 23 || minute > 59 || second > 60) return std::nullopt;
  // Second 60 passes the range check but is clamped, so a leap second maps to :59 of the same
  // minute instead of rolling into the next one.
  if (second == 60) second = 59;
  const year_month_day date{std::chrono::year{year}, std::chrono::month{static_cast<unsigned>(month)},
                            std::chrono::day{static_cast<unsigned>(day)}};
  if (!date.ok()) return std::nullopt;

  std::size_t pos = 14;
  int millis = 0;
  if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
    ++pos;
    const std::size_t start = pos;
    // The first fraction digit weighs 100 ms; from the fourth digit on, scale is 0, so later
    // digits are read but add nothing, e.g. ",1239" gives 123 ms.
    int scale = 100;
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
      millis += (text[pos] - '0') * scale;
      scale /= 10;
      ++pos;
    }
    if (pos == start) return std::nullopt;
  }

  minutes offset{0};
  if (pos < text.size() && text[pos] == 'Z') {
    ++pos;
  } else if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
    const int oh = Digits(text, pos + 1, 2);
    const int om = Digits(text, pos + 3, 2);
    if (oh < 0 || om < 0 || oh > 23 || om > 59) return std::nullopt;
    offset = hours{oh} + minutes{om};
    if (text[pos] == '-') offset = -offset;
    pos += 5;
  } else {
    return std::nullopt;
  }
  if (pos != text.size()) return std::nullopt;

  // Local time = UTC + offset, so UTC = local time - offset.
  const sys_seconds local = sys_days{date} + hours{hour} + minutes{minute} + seconds{second};
  const sys_seconds utc = local - offset;
  const sys_days utc_day = floor<days>(utc);
  const year_month_day utc_date{utc_day};
  const hh_mm_ss<seconds> utc_time{utc - utc_day};
  // The year range is checked after the shift, so an offset alone can move a time just inside or
  // outside the range.
  if (utc_date.year() < std::chrono::year{1601} || utc_date.year() > std::chrono::year{9999}) return std::nullopt;

  platform::SystemTime st{};
  st.year = static_cast<uint16_t>(static_cast<int>(utc_date.year()));
  st.month = static_cast<uint16_t>(static_cast<unsigned>(utc_date.month()));
  st.day = static_cast<uint16_t>(static_cast<unsigned>(utc_date.day()));
  // c_encoding numbers the days Sunday 0 to Saturday 6.
  st.day_of_week = static_cast<uint16_t>(weekday{utc_day}.c_encoding());
  st.hour = static_cast<uint16_t>(utc_time.hours().count());
  st.minute = static_cast<uint16_t>(utc_time.minutes().count());
  st.second = static_cast<uint16_t>(utc_time.seconds().count());
  st.milliseconds = static_cast<uint16_t>(millis);
  return st;
}

}  // namespace kex::keyledger::directory
