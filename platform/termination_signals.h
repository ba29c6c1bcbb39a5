// The signals that ask a program to end (SIGTERM, SIGINT, SIGHUP), taken by
// one thread instead of interrupting whatever thread they hit.
//
// Block() must run before the program starts other threads (they inherit the
// blocked set); a TerminationWatcher then waits for the signals on its own
// thread and calls its callback once per signal.
//
// Thread-safety: the callback runs on the watcher's thread.
#pragma once

#include <functional>
#include <memory>
#include <thread>

#include "platform/status.h"

namespace kex::platform {

// Blocks the termination signals in the calling thread (and so in every
// thread it starts later); SIGPIPE is ignored.
Status BlockTerminationSignals();

class TerminationWatcher {
 public:
  // Calls `on_signal` with the signal number each time one arrives.
  // REQUIRES: BlockTerminationSignals() ran in this thread.
  static Result<std::unique_ptr<TerminationWatcher>> Start(std::function<void(int)> on_signal);
  ~TerminationWatcher();  // stops the thread

 private:
  TerminationWatcher(int fd, int stop_fd, std::function<void(int)> on_signal);
  void Run();
  const int fd_;
  const int stop_fd_;
  const std::function<void(int)> on_signal_;
  std::thread thread_;
};

}  // namespace kex::platform
