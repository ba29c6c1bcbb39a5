// WorkerThread: a thread that waits on its own auto-reset event and a stop
// flag, and runs its work each time the event is set, or each time its period
// passes when it has one.
//
// Thread-safety: Signal() and Stop() are safe from any thread; the work runs
// on the worker's thread only.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

namespace kex::gatekeep::server {

class WorkerThread {
 public:
  // Starts the thread; `start` (when given) runs first on it. With `period`,
  // the work also runs each time the period passes without a signal.
  explicit WorkerThread(std::function<void()> work,
                        std::optional<std::chrono::milliseconds> period = std::nullopt,
                        std::function<void()> start = {});
  ~WorkerThread();  // Stop()
  WorkerThread(const WorkerThread&) = delete;
  WorkerThread& operator=(const WorkerThread&) = delete;

  // Sets the event: the work runs once more (signals that arrive while it
  // waits are merged).
  void Signal();
  // Ends the thread after the work it is doing; idempotent.
  void Stop();

 private:
  void Run();

  const std::function<void()> work_;
  const std::optional<std::chrono::milliseconds> period_;
  const std::function<void()> start_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool signaled_ = false;  // GUARDED_BY(mu_)
  bool stop_ = false;      // GUARDED_BY(mu_)
  std::thread thread_;
};

}  // namespace kex::gatekeep::server
