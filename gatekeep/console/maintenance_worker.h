// MaintenanceWorker: the console's worker thread for the directory file and
// the event log. The save timer signals it to save the directory and then
// check the log's disk space; the start-up signals it to run the retention by
// days and then the space check. A signal given while the same work is
// already waiting is merged into it.
//
// Thread-safety: Signal* and WaitIdle are safe from any thread; the work runs
// on the worker's own thread, one piece at a time. `mu_` guards the pending
// flags and the busy state.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace kex::gatekeep::console {

class MaintenanceWorker {
 public:
  struct Work {
    std::function<void()> save;       // save the directory file
    std::function<void()> retain;     // retention by days
    std::function<void()> check_space;
  };

  // Starts the thread. The functions must be safe to run on it.
  explicit MaintenanceWorker(Work work);
  // Stops the thread after the piece of work it is doing; waiting work is
  // dropped (the console saves the directory itself on exit).
  ~MaintenanceWorker();
  MaintenanceWorker(const MaintenanceWorker&) = delete;
  MaintenanceWorker& operator=(const MaintenanceWorker&) = delete;

  // Save the directory, then check the space.
  void SignalSave();
  // Run the retention, then check the space.
  void SignalRetention();
  // Blocks until nothing is waiting or running (tests, orderly exit).
  void WaitIdle();

 private:
  void Run();

  const Work work_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool save_pending_ = false;       // GUARDED_BY(mu_)
  bool retain_pending_ = false;     // GUARDED_BY(mu_)
  bool busy_ = false;               // GUARDED_BY(mu_)
  bool stop_ = false;               // GUARDED_BY(mu_)
  std::thread thread_;
};

}  // namespace kex::gatekeep::console
