#include "platform/clock.h"

#include <cmath>
#include <cstring>
#include <ctime>

namespace kex::platform {
namespace {

class SystemClock final : public Clock {
 public:
  TimePoint Now() const override { return std::chrono::system_clock::now(); }
};

// Days since 1970-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

void CivilFromDays(int64_t z, int64_t* y, unsigned* m, unsigned* d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  *d = doy - (153 * mp + 2) / 5 + 1;
  *m = mp < 10 ? mp + 3 : mp - 9;
  *y = static_cast<int64_t>(yoe) + era * 400 + (*m <= 2);
}

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
  return m == 2 && leap ? 29 : kDays[m - 1];
}

bool FieldsValid(const SystemTime& st) {
  return st.month >= 1 && st.month <= 12 && st.day >= 1 &&
         st.day <= DaysInMonth(st.year, st.month) && st.hour < 24 && st.minute < 60 &&
         st.second < 60 && st.milliseconds < 1000;
}

constexpr int64_t kOleEpochDays = -25569;  // 1899-12-30 relative to 1970-01-01
constexpr double kOleMin = -657434.0;      // 0100-01-01
constexpr double kOleMax = 2958466.0;      // 10000-01-01 (exclusive)

uint16_t DayOfWeek(int64_t days_since_1970) {
  return static_cast<uint16_t>(((days_since_1970 % 7) + 7 + 4) % 7);  // 1970-01-01: Thursday
}

}  // namespace

const Clock& Clock::System() {
  static const SystemClock clock;
  return clock;
}

TimePoint FakeClock::Now() const {
  std::lock_guard<std::mutex> lock(mu_);
  return now_;
}

void FakeClock::Set(TimePoint t) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ = t;
}

void FakeClock::Advance(std::chrono::milliseconds d) {
  std::lock_guard<std::mutex> lock(mu_);
  now_ += d;
}

namespace {

// `t` broken down by `convert` (localtime_r or gmtime_r).
SystemTime Broken(TimePoint t, std::tm* (*convert)(const std::time_t*, std::tm*)) {
  using namespace std::chrono;
  const auto secs = floor<seconds>(t);
  const auto ms = duration_cast<milliseconds>(t - secs).count();
  const std::time_t tt = system_clock::to_time_t(time_point_cast<system_clock::duration>(secs));
  std::tm tm {};
  convert(&tt, &tm);
  SystemTime st {};
  st.year = static_cast<uint16_t>(tm.tm_year + 1900);
  st.month = static_cast<uint16_t>(tm.tm_mon + 1);
  st.day_of_week = static_cast<uint16_t>(tm.tm_wday);
  st.day = static_cast<uint16_t>(tm.tm_mday);
  st.hour = static_cast<uint16_t>(tm.tm_hour);
  st.minute = static_cast<uint16_t>(tm.tm_min);
  st.second = static_cast<uint16_t>(tm.tm_sec);
  st.milliseconds = static_cast<uint16_t>(ms);
  return st;
}

std::tm Fields(const SystemTime& st) {
  std::tm tm {};
  tm.tm_year = st.year - 1900;
  tm.tm_mon = st.month - 1;
  tm.tm_mday = st.day;
  tm.tm_hour = st.hour;
  tm.tm_min = st.minute;
  tm.tm_sec = st.second;
  return tm;
}

}  // namespace

SystemTime ToLocalSystemTime(TimePoint t) { return Broken(t, localtime_r); }

SystemTime ToUtcSystemTime(TimePoint t) { return Broken(t, gmtime_r); }

Result<TimePoint> FromUtcSystemTime(const SystemTime& st) {
  if (!FieldsValid(st) || st.year < 1601) return Status::InvalidArgument("UTC time has a field out of range");
  std::tm tm = Fields(st);
  return std::chrono::system_clock::from_time_t(timegm(&tm)) + std::chrono::milliseconds(st.milliseconds);
}

Result<TimePoint> FromLocalSystemTime(const SystemTime& st) {
  if (!FieldsValid(st) || st.year < 1601) {
    return Status::InvalidArgument("local time has a field out of range");
  }
  std::tm tm = Fields(st);
  tm.tm_isdst = -1;
  const std::time_t tt = std::mktime(&tm);
  if (tt == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mday == 31)) {
    return Status::InvalidArgument("local time cannot be represented");
  }
  return std::chrono::system_clock::from_time_t(tt) + std::chrono::milliseconds(st.milliseconds);
}

Result<double> ToOleDate(const SystemTime& st) {
  if (st.year < 100 || st.year > 9999 || !FieldsValid(st)) {
    return Status::InvalidArgument("date has a field out of range");
  }
  const int64_t days = DaysFromCivil(st.year, st.month, st.day) - kOleEpochDays;
  const double frac = (st.hour * 3600.0 + st.minute * 60.0 + st.second) / 86400.0;
  return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
}

Result<SystemTime> FromOleDate(double ole) {
  if (std::isnan(ole) || ole < kOleMin || ole >= kOleMax) {
    return Status::InvalidArgument("OLE date out of range");
  }
  double ipart = 0;
  const double frac = std::fabs(std::modf(ole, &ipart));
  auto days = static_cast<int64_t>(ipart);
  int64_t tod = std::llround(frac * 86400.0);
  if (tod >= 86400) {
    tod -= 86400;
    days += 1;
  }
  const int64_t unix_days = days + kOleEpochDays;
  int64_t y = 0;
  unsigned m = 0;
  unsigned d = 0;
  CivilFromDays(unix_days, &y, &m, &d);
  if (y > 9999) return Status::InvalidArgument("OLE date out of range");
  SystemTime st {};
  st.year = static_cast<uint16_t>(y);
  st.month = static_cast<uint16_t>(m);
  st.day = static_cast<uint16_t>(d);
  st.day_of_week = DayOfWeek(unix_days);
  st.hour = static_cast<uint16_t>(tod / 3600);
  st.minute = static_cast<uint16_t>((tod / 60) % 60);
  st.second = static_cast<uint16_t>(tod % 60);
  return st;
}

bool operator==(const SystemTime& a, const SystemTime& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

}  // namespace kex::platform
