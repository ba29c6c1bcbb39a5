/*
 * Acquire decides whether this start is the first server of a data root by taking a named mutex
 * with a short wait. A losing start reads the published console handle, broadcasts a raise request
 * and returns AlreadyExists. A winner also opens the manual-reset running event that SetRunning
 * sets. The destructor clears the event and unlocks the mutex.
 */
#include "gatekeep/startup/single_instance.h"

#include <utility>

#include "gatekeep/startup/console_handle.h"
#include "platform/debug_output.h"

namespace kex::gatekeep {

SingleInstance::SingleInstance(platform::NamedMutex mutex, platform::NamedEvent event,
                               bool taken_over)
    : mutex_(std::move(mutex)), event_(std::move(event)), taken_over_(taken_over) {}

// std::exchange leaves the source's optionals empty, so only the moved-to object resets and
// unlocks.
SingleInstance::SingleInstance(SingleInstance&& other) noexcept
    : mutex_(std::exchange(other.mutex_, std::nullopt)),
      event_(std::exchange(other.event_, std::nullopt)),
      taken_over_(other.taken_over_) {}

SingleInstance::~SingleInstance() {
  // The event is cleared before the mutex is released, so it is already clear when another start
  // can take the mutex.
  if (event_) event_->Reset();
  if (mutex_) {
    const Status s = mutex_->Unlock();
    if (!s.ok()) platform::DebugOutput("single-instance mutex: " + s.ToString() + "\n");
  }
}

void SingleInstance::SetRunning() {
  if (event_) event_->Set();
}

Result<SingleInstance> SingleInstance::Acquire(const platform::DataRoot& root,
                                               platform::Registry& hkcu) {
  Result<platform::NamedMutex> mutex = platform::NamedMutex::Create(root, kSingleInstanceMutex);
  if (!mutex.ok()) return mutex.status();
  // kAbandoned counts as taken; it is recorded as taken_over_.
  const platform::WaitResult taken = mutex->Lock(kSingleInstanceWait);
  if (taken == platform::WaitResult::kTimedOut) {
    // Another instance runs: bring its console to the front.
    Result<ConsoleHandle> handle = ReadConsoleHandle(hkcu);
    // Without a readable handle the raise is skipped, but the start is still refused.
    if (handle.ok()) {
      const Status s = RequestRaise(root, *handle);
      if (!s.ok()) platform::DebugOutput("raise the running console: " + s.ToString() + "\n");
    }
    return Status::AlreadyExists("another instance of the server runs");
  }
  if (taken == platform::WaitResult::kFailed) {
    return Status::IoError("the single-instance mutex cannot be taken");
  }
  Result<platform::NamedEvent> event = platform::NamedEvent::Create(
      root, kSingleInstanceEvent, platform::NamedEvent::ResetMode::kManual, /*initially_set=*/false);
  if (!event.ok()) {
    (void)mutex->Unlock();
    return event.status();
  }
  return SingleInstance(std::move(mutex).value(), std::move(event).value(),
                        taken == platform::WaitResult::kAbandoned);
}

}  // namespace kex::gatekeep
