#include "keyledger/store/store_lock.h"

namespace kex::keyledger {

bool TakeStoreMutex(platform::NamedMutex& mutex) {
  using platform::WaitResult;
  const WaitResult first = mutex.Lock();
  if (first == WaitResult::kSignaled) return true;
  if (first != WaitResult::kAbandoned) return false;
  const WaitResult second = mutex.Lock();
  // Either way one level of ownership comes from the first wait: the second
  // wait's level is given back when it succeeded, the first one's when it
  // did not (the lock then counts as not taken).
  (void)mutex.Unlock();
  return second == WaitResult::kSignaled || second == WaitResult::kAbandoned;
}

}  // namespace kex::keyledger
