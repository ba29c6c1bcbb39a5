// Time as the suite stores it: the 16-byte SYSTEMTIME of frames and records,
// and the OLE-automation date (days since 1899-12-30 as a double) of the event
// databases. Local time follows the process's time zone (TZ).
//
// Time is injected: code that needs "now" takes a Clock&, and tests pass a
// FakeClock to cross midnight or expire accounts without waiting.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "platform/status.h"

namespace kex::platform {

#pragma pack(push, 1)
struct SystemTime {
  uint16_t year;
  uint16_t month;         // 1-12
  uint16_t day_of_week;   // 0 = Sunday
  uint16_t day;           // 1-31
  uint16_t hour;
  uint16_t minute;
  uint16_t second;
  uint16_t milliseconds;
};
#pragma pack(pop)
static_assert(sizeof(SystemTime) == 16);

using TimePoint = std::chrono::system_clock::time_point;

// Thread-safety: implementations are safe from any thread.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;
  // The process-wide real clock.
  static const Clock& System();
};

// A clock that stands still until told to move. Thread-safe.
class FakeClock : public Clock {
 public:
  explicit FakeClock(TimePoint start) : now_(start) {}
  TimePoint Now() const override;
  void Set(TimePoint t);
  void Advance(std::chrono::milliseconds d);

 private:
  mutable std::mutex mu_;
  TimePoint now_;  // GUARDED_BY(mu_)
};

// Local time of `t`, with day_of_week filled in.
SystemTime ToLocalSystemTime(TimePoint t);
inline SystemTime LocalNow(const Clock& clock) { return ToLocalSystemTime(clock.Now()); }
// The same in UTC (day_of_week filled in), and back.
SystemTime ToUtcSystemTime(TimePoint t);
Result<TimePoint> FromUtcSystemTime(const SystemTime& st);
// The instant a local SystemTime names. InvalidArgument for a field out of
// range (month 13, day 31 in April, hour 24, ...); day_of_week is ignored.
Result<TimePoint> FromLocalSystemTime(const SystemTime& st);

// The OLE-automation date of a SystemTime (whole seconds; milliseconds are
// ignored, as the system conversion does). InvalidArgument for a field out of
// range or a year outside 100-9999.
Result<double> ToOleDate(const SystemTime& st);
// The SystemTime of an OLE-automation date, rounded to the nearest second.
// InvalidArgument for NaN or a value outside years 100-9999.
Result<SystemTime> FromOleDate(double ole);

// True when the two fields are equal in every byte.
bool operator==(const SystemTime& a, const SystemTime& b);

}  // namespace kex::platform
