// Outcome of waiting on a mutex or an event.
#pragma once

#include <chrono>

namespace kex::platform {

enum class WaitResult {
  kSignaled,   // the event was set / the mutex is now owned by the caller
  kAbandoned,  // mutex only: owned now, but its last owner died holding it
  kTimedOut,
  kFailed,     // the object is unusable (see the log); nothing was acquired
};

// Pass as a time-out to wait without limit.
inline constexpr std::chrono::milliseconds kWaitForever{-1};

}  // namespace kex::platform
