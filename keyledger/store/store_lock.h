// Taking the library's named mutexes. A wait is without time-out unless the
// calling thread set a wait limit (the server's workers do, so that a
// process stopped while it holds the store cannot stall them). A wait that
// reports an abandoned mutex (its last owner died holding it) is followed by
// a second wait; when that one succeeds the mutex is released once, and the
// lock counts as taken. Any other outcome counts as not taken.
//
// Thread-safety: the wait limit and the holder of the last wait that ran out
// belong to the calling thread.
#pragma once

#include <chrono>
#include <cstdint>

#include "platform/named_mutex.h"

namespace kex::keyledger {

// Bounds every later wait of the calling thread to `limit`
// (platform::kWaitForever: no bound, the default).
void SetThreadWaitLimit(std::chrono::milliseconds limit);
std::chrono::milliseconds ThreadWaitLimit();

// The process that held the mutex when the calling thread's last bounded
// wait ran out (-1: not known), or 0 when none ran out since the last call.
// Clears it.
int32_t TakeLastWaitHolder();

// True when the calling thread now owns `mutex` (once more).
bool TakeStoreMutex(platform::NamedMutex& mutex);

// Holds a mutex taken by TakeStoreMutex for the scope. A null mutex is never
// held.
class MutexHold {
 public:
  explicit MutexHold(platform::NamedMutex* mutex)
      : mutex_(mutex != nullptr && TakeStoreMutex(*mutex) ? mutex : nullptr) {}
  ~MutexHold() {
    if (mutex_ != nullptr) (void)mutex_->Unlock();
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;

  bool held() const { return mutex_ != nullptr; }
  // Gives the mutex back before the end of the scope.
  void Release() {
    if (mutex_ != nullptr) (void)mutex_->Unlock();
    mutex_ = nullptr;
  }

 private:
  platform::NamedMutex* mutex_;
};

}  // namespace kex::keyledger
