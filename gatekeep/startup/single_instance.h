// The server runs once per data root: the first instance holds the named
// mutex "XKeyledgerServerSingleInstanceMutex" for its whole life and keeps the
// manual-reset event "XKeyledgerServerSingleInstanceEvent" set while it runs.
// A second start finds the mutex held, asks the running console to come to
// the front (console_handle.h) and ends.
//
// A mutex left by an instance that died holding it (a crash) is taken over:
// the next start runs as the first.
//
// Thread-safety: the mutex belongs to the thread that acquired it, so a
// SingleInstance is acquired and destroyed on the same thread (the program's
// main thread); SetRunning may be called from any thread.
#pragma once

#include <chrono>
#include <optional>
#include <string_view>

#include "platform/data_root.h"
#include "platform/named_event.h"
#include "platform/named_mutex.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kSingleInstanceMutex = "XKeyledgerServerSingleInstanceMutex";
inline constexpr std::string_view kSingleInstanceEvent = "XKeyledgerServerSingleInstanceEvent";
// How long a start waits for the mutex before it decides another instance runs.
inline constexpr std::chrono::milliseconds kSingleInstanceWait{3};

class SingleInstance {
 public:
  // Takes the mutex, waiting at most kSingleInstanceWait, and opens the
  // running event (not set yet). When another instance holds the mutex, asks
  // the console whose handle "hServer" in `hkcu` names to come to the front
  // and returns AlreadyExists: the caller ends. Other errors: the named
  // objects could not be made.
  static Result<SingleInstance> Acquire(const platform::DataRoot& root, platform::Registry& hkcu);

  SingleInstance(SingleInstance&& other) noexcept;
  SingleInstance& operator=(SingleInstance&&) = delete;
  SingleInstance(const SingleInstance&) = delete;
  SingleInstance& operator=(const SingleInstance&) = delete;
  // Resets the running event and releases the mutex.
  // REQUIRES: called on the thread that acquired.
  ~SingleInstance();

  // True when the previous holder died holding the mutex.
  bool taken_over() const { return taken_over_; }

  // Sets the running event (once the settings key is open).
  void SetRunning();

 private:
  SingleInstance(platform::NamedMutex mutex, platform::NamedEvent event, bool taken_over);

  std::optional<platform::NamedMutex> mutex_;  // owned by the acquiring thread
  std::optional<platform::NamedEvent> event_;
  bool taken_over_ = false;
};

}  // namespace kex::gatekeep
