// The account sweep: one worker thread per process that disables expired
// accounts once a day (and at once when it starts).
//
// A pass: run the caller's hook (the interface checks its current user
// there), CMyButler::SweepOnce with the local date, SaveIfDirty; then wait
// on the stop signal for (1441 - (hour * 60 + minute)) * 3600 milliseconds of
// the local time at the start of the pass.
//
// Thread-safety: Start and Stop from one controlling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "keyledger/store/butler.h"
#include "platform/clock.h"

namespace kex::keyledger {

class SweepThread {
 public:
  // Runs at the start of every pass on the sweep thread, with the local time
  // of the pass.
  using PassHook = std::function<void(const platform::SystemTime& now)>;

  // REQUIRES: `butler` and `clock` outlive this object.
  SweepThread(CMyButler& butler, const platform::Clock& clock, PassHook before_pass = nullptr);
  ~SweepThread();  // Stop()
  SweepThread(const SweepThread&) = delete;
  SweepThread& operator=(const SweepThread&) = delete;

  // Starts the thread; no effect when it runs.
  void Start();
  // Signals the stop event and waits for the thread; false when there was
  // no thread.
  bool Stop();

  // Passes completed so far.
  int passes() const;
  // Blocks until at least `n` passes completed or `timeout` passed.
  bool WaitForPasses(int n, std::chrono::milliseconds timeout) const;

  // The wait after a pass that started at local time `start`.
  static std::chrono::milliseconds WaitAfterPass(const platform::SystemTime& start);

 private:
  void Run();

  CMyButler& butler_;
  const platform::Clock& clock_;
  PassHook before_pass_;
  std::thread thread_;

  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stop_ = false;  // GUARDED_BY(mu_)
  int passes_ = 0;     // GUARDED_BY(mu_)
};

}  // namespace kex::keyledger
