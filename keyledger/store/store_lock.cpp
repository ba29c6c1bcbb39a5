#include "keyledger/store/store_lock.h"

namespace kex::keyledger {
namespace {

thread_local std::chrono::milliseconds wait_limit = platform::kWaitForever;
thread_local int32_t last_wait_holder = 0;

}  // namespace

void SetThreadWaitLimit(std::chrono::milliseconds limit) {
  wait_limit = limit < std::chrono::milliseconds(0) ? platform::kWaitForever : limit;
}

std::chrono::milliseconds ThreadWaitLimit() { return wait_limit; }

int32_t TakeLastWaitHolder() {
  const int32_t holder = last_wait_holder;
  last_wait_holder = 0;
  return holder;
}

bool TakeStoreMutex(platform::NamedMutex& mutex) {
  using platform::WaitResult;
  const WaitResult first = mutex.Lock(wait_limit);
  if (first == WaitResult::kSignaled) return true;
  if (first == WaitResult::kTimedOut) {
    const int32_t holder = mutex.OwnerProcess();
    last_wait_holder = holder > 0 ? holder : -1;
    return false;
  }
  if (first != WaitResult::kAbandoned) return false;
  const WaitResult second = mutex.Lock(wait_limit);
  // Either way one level of ownership comes from the first wait: the second
  // wait's level is given back when it succeeded, the first one's when it
  // did not (the lock then counts as not taken).
  (void)mutex.Unlock();
  return second == WaitResult::kSignaled || second == WaitResult::kAbandoned;
}

}  // namespace kex::keyledger
