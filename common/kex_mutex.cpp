#include "common/kex_mutex.h"

#include "platform/debug_output.h"

namespace kex {

CKexMutex::CKexMutex(platform::DataRoot root, std::string name)
    : root_(std::move(root)), name_(std::move(name)) {}

CKexMutex::~CKexMutex() {
  while (depth_ > 0) Unlock();
}

CKexMutex::LockResult CKexMutex::Lock(uint32_t timeout_ms) {
  if (!mutex_) {
    Result<platform::NamedMutex> m = platform::NamedMutex::Create(root_, name_);
    if (!m.ok()) {
      platform::DebugOutput("CKexMutex " + name_ + ": " + m.status().ToString() + "\n");
      return LockResult::kFailed;
    }
    mutex_.emplace(std::move(m).value());
  }
  const auto timeout = timeout_ms == kInfinite ? platform::kWaitForever
                                               : std::chrono::milliseconds(timeout_ms);
  switch (mutex_->Lock(timeout)) {
    case platform::WaitResult::kSignaled:
      ++depth_;
      return LockResult::kAcquired;
    case platform::WaitResult::kAbandoned:
      ++depth_;
      return LockResult::kAcquiredAbandoned;
    case platform::WaitResult::kTimedOut:
      return LockResult::kTimedOut;
    case platform::WaitResult::kFailed:
      break;
  }
  return LockResult::kFailed;
}

void CKexMutex::Unlock() {
  if (depth_ == 0) return;
  --depth_;
  (void)mutex_->Unlock();
}

}  // namespace kex
