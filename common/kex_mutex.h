// CKexMutex: a named mutex of the data root with a lock that waits a given
// number of milliseconds. The log browser holds one for as long as it runs to
// stay single; the server console tries it to learn whether the browser runs.
//
// Thread-safety: an object belongs to one thread (the mutex is owned by the
// thread that locked it); different objects may be used on different threads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/data_root.h"
#include "platform/named_mutex.h"

namespace kex {

class CKexMutex {
 public:
  enum class LockResult {
    kAcquired,           // the caller owns the mutex
    kAcquiredAbandoned,  // owns it; the previous owner died holding it
    kTimedOut,           // another owner kept it for the whole wait
    kFailed,             // the mutex could not be made or used
  };
  static constexpr uint32_t kInfinite = 0xFFFFFFFF;

  // Makes nothing yet: the named mutex is created or opened by the first Lock.
  CKexMutex(platform::DataRoot root, std::string name);
  ~CKexMutex();  // releases every lock this object holds
  CKexMutex(const CKexMutex&) = delete;
  CKexMutex& operator=(const CKexMutex&) = delete;

  // Waits at most `timeout_ms` (kInfinite: no limit). Locks nest: each
  // successful Lock needs one Unlock.
  LockResult Lock(uint32_t timeout_ms);
  // Releases one level of the lock; no effect when this object holds none.
  void Unlock();
  bool IsLocked() const { return depth_ > 0; }

 private:
  platform::DataRoot root_;
  std::string name_;
  std::optional<platform::NamedMutex> mutex_;
  int depth_ = 0;
};

}  // namespace kex
