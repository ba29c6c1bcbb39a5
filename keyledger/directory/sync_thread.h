// SyncThread: the synchronisation worker of a process in directory mode.
//
// With `first_now` (the library asks for it when this process made the
// shared store) it runs a full pass at once. Then, while the settings say
// "synchronise automatically" with an interval (its low byte, 1-255 minutes),
// it waits that long on the stop signal, waits in 1-second steps while a
// setup window of this process has the store busy, and runs a pass (the
// first of a process is full: its working maps are empty; then incremental).
// Without automatic synchronisation there is nothing more to do and the
// thread ends. The settings are read again before each wait, so a new
// interval counts from the next one.
//
// Thread-safety: Start and Stop from one controlling thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "keyledger/directory/directory_pass.h"

namespace kex::keyledger::directory {

class SyncThread {
 public:
  struct Hooks {
    // The interval in minutes, 0 when not synchronising automatically.
    std::function<int()> interval_minutes;
    // True while a setup window has the store busy.
    std::function<bool()> busy;
    // Runs one pass.
    std::function<PassOutcome(bool full)> pass;
    // Told the outcome of each pass (traces); may be empty.
    std::function<void(const PassOutcome&)> done;
    std::chrono::milliseconds minute{60000};     // tests shorten time
    std::chrono::milliseconds busy_step{1000};
  };

  explicit SyncThread(Hooks hooks);
  ~SyncThread();  // Stop()
  SyncThread(const SyncThread&) = delete;
  SyncThread& operator=(const SyncThread&) = delete;

  void Start(bool first_now);
  // Signals the stop and waits for the thread (a pass under way ends first).
  void Stop();

  int passes() const;
  bool WaitForPasses(int n, std::chrono::milliseconds timeout) const;

 private:
  void Run(bool first_now);
  void RunPass(bool full);
  // False when stopped during the wait.
  bool Wait(std::chrono::milliseconds d);

  Hooks hooks_;
  std::thread thread_;
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stop_ = false;  // GUARDED_BY(mu_)
  int passes_ = 0;     // GUARDED_BY(mu_)
};

}  // namespace kex::keyledger::directory
