/*
 * Runs the hooks' passes on one worker thread, paced by the interval and busy hooks. stop_ and
 * passes_ share mu_ and a single condition variable, which wakes Wait on a stop and WaitForPasses
 * after each pass.
 */
#include "keyledger/directory/sync_thread.h"

namespace kex::keyledger::directory {

SyncThread::SyncThread(Hooks hooks) : hooks_(std::move(hooks)) {}

SyncThread::~SyncThread() { Stop(); }

void SyncThread::Start(bool first_now) {
  if (thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    // Reset so that a Start after a Stop runs again.
    stop_ = false;
  }
  thread_ = std::thread([this, first_now] { Run(first_now); });
}

void SyncThread::Stop() {
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

int SyncThread::passes() const {
  std::lock_guard lock(mu_);
  return passes_;
}

bool SyncThread::WaitForPasses(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return passes_ >= n; });
}

bool SyncThread::Wait(std::chrono::milliseconds d) {
  std::unique_lock lock(mu_);
  // wait_for returns the predicate, which is true on stop. So true here means the whole wait
  // elapsed without a stop.
  return !cv_.wait_for(lock, d, [this] { return stop_; });
}

void SyncThread::RunPass(bool full) {
  const PassOutcome outcome = hooks_.pass(full);
  if (hooks_.done) hooks_.done(outcome);
  {
    std::lock_guard lock(mu_);
    ++passes_;
  }
  cv_.notify_all();
}

void SyncThread::Run(bool first_now) {
  if (first_now) RunPass(true);
  for (;;) {
    // Only the low byte counts: 316 & 0xFF is 60 minutes, and 256 gives 0, which ends the thread.
    const int minutes = hooks_.interval_minutes() & 0xFF;
    if (minutes == 0 || !Wait(hooks_.minute * minutes)) return;
    while (hooks_.busy()) {
      if (!Wait(hooks_.busy_step)) return;
    }
    RunPass(false);
  }
}

}  // namespace kex::keyledger::directory
