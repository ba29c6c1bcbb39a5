// Test support: run a function in a forked child process, with a pipe on
// which the child tells the parent that it reached a point.
//
// REQUIRES: the calling process has no other threads (the child of a
// multi-threaded fork may deadlock in the allocator).
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>

namespace kex::testing {

// Waits up to `timeout` for the child `pid` to end: its exit code, or 128 +
// the signal that killed it; -1 when it still runs then. Sets `*reaped` when
// the child was collected.
int WaitForChild(pid_t pid, std::chrono::milliseconds timeout, bool* reaped);

class ChildProcess {
 public:
  // Forks; the child runs `body(child)` and exits with its return value.
  // Inside `body`, call child.Signal() to wake a parent waiting in WaitSignal.
  static ChildProcess Start(const std::function<int(ChildProcess& self)>& body);
  ~ChildProcess();  // kills and reaps a child that is still running
  ChildProcess(ChildProcess&& other) noexcept;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  pid_t pid() const { return pid_; }
  // Child side: one byte to the parent.
  void Signal();
  // Parent side: true when the child signalled within `timeout`.
  bool WaitSignal(std::chrono::milliseconds timeout = std::chrono::seconds(10));
  void Kill();  // SIGKILL
  // The exit status (exit code, or 128 + signal), waiting at most `timeout`;
  // -1 when it is still running then.
  int Wait(std::chrono::milliseconds timeout = std::chrono::seconds(30));

 private:
  ChildProcess() = default;
  pid_t pid_ = -1;
  int read_fd_ = -1;
  int write_fd_ = -1;
  bool reaped_ = false;
};

}  // namespace kex::testing
