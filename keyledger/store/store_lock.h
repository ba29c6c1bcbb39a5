// Taking the store's named mutexes. Every wait is without time-out. A wait
// that reports an abandoned mutex (its last owner died holding it) is
// followed by a second wait; when that one succeeds the mutex is released
// once, and the lock counts as taken. Any other outcome counts as not taken.
#pragma once

#include "platform/named_mutex.h"

namespace kex::keyledger {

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

 private:
  platform::NamedMutex* mutex_;
};

}  // namespace kex::keyledger
