// The directory's generalized time (RFC 4517), as used for the time windows
// of the searches and for the clock the server reports.
//
// Thread-safety: pure functions.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/clock.h"

namespace kex::keyledger::directory {

// "YYYYMMDDHHMMSS.0Z" of a time taken as UTC, e.g. "20250102030405.0Z".
// Milliseconds and day_of_week are not used.
std::string FormatWindowTime(const platform::SystemTime& utc);

// The UTC time of a generalized time "YYYYMMDDHHMMSS", an optional fraction
// ("." or "," and 1 or more digits; milliseconds from the first three) and a
// zone: "Z", or "+hhmm" / "-hhmm", which is taken off to give UTC.
// day_of_week is filled in. A leap second (60) reads as second 59.
//
// nullopt for anything else: hour-only or minute-only forms (a directory's
// clock always carries seconds), a missing zone, a field out of range, a day
// not in its month, trailing characters, or a UTC year outside 1601-9999.
std::optional<platform::SystemTime> ParseGeneralizedTime(std::string_view text);

}  // namespace kex::keyledger::directory
