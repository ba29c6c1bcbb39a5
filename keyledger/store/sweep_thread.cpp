#include "keyledger/store/sweep_thread.h"

namespace kex::keyledger {

SweepThread::SweepThread(CMyButler& butler, const platform::Clock& clock, PassHook before_pass)
    : butler_(butler), clock_(clock), before_pass_(std::move(before_pass)) {}

SweepThread::~SweepThread() { Stop(); }

void SweepThread::Start() {
  if (thread_.joinable()) return;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = false;
  }
  thread_ = std::thread([this] { Run(); });
}

bool SweepThread::Stop() {
  if (!thread_.joinable()) return false;
  {
    std::lock_guard<std::mutex> lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  return true;
}

int SweepThread::passes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return passes_;
}

bool SweepThread::WaitForPasses(int n, std::chrono::milliseconds timeout) const {
  std::unique_lock<std::mutex> lock(mu_);
  return cv_.wait_for(lock, timeout, [&] { return passes_ >= n; });
}

std::chrono::milliseconds SweepThread::WaitAfterPass(const platform::SystemTime& start) {
  // Minutes to the end of the day plus one, but counted in 3,600 ms units:
  // the pass repeats well within the day.
  const int minutes_left = 1441 - (start.hour * 60 + start.minute);
  return std::chrono::milliseconds(static_cast<long long>(minutes_left) * 3600);
}

void SweepThread::Run() {
  for (;;) {
    const platform::SystemTime now = platform::LocalNow(clock_);
    if (before_pass_) before_pass_(now);
    (void)butler_.SweepOnce(now);
    (void)butler_.SaveIfDirty();
    std::unique_lock<std::mutex> lock(mu_);
    ++passes_;
    cv_.notify_all();
    if (cv_.wait_for(lock, WaitAfterPass(now), [&] { return stop_; })) return;
  }
}

}  // namespace kex::keyledger
