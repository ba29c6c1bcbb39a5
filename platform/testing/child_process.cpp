#include "platform/testing/child_process.h"

#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>
#include <utility>

namespace kex::testing {

ChildProcess ChildProcess::Start(const std::function<int(ChildProcess& self)>& body) {
  ChildProcess c;
  int fds[2];
  if (::pipe(fds) != 0) std::abort();
  c.read_fd_ = fds[0];
  c.write_fd_ = fds[1];
  c.pid_ = ::fork();
  if (c.pid_ < 0) std::abort();
  if (c.pid_ == 0) {
    ::close(c.read_fd_);
    c.read_fd_ = -1;
    const int code = body(c);
    ::_exit(code);
  }
  ::close(c.write_fd_);
  c.write_fd_ = -1;
  return c;
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      read_fd_(std::exchange(other.read_fd_, -1)),
      write_fd_(std::exchange(other.write_fd_, -1)),
      reaped_(other.reaped_) {}

ChildProcess::~ChildProcess() {
  if (pid_ > 0 && !reaped_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
  if (read_fd_ >= 0) ::close(read_fd_);
  if (write_fd_ >= 0) ::close(write_fd_);
}

void ChildProcess::Signal() {
  const char b = 1;
  (void)::write(write_fd_, &b, 1);
}

bool ChildProcess::WaitSignal(std::chrono::milliseconds timeout) {
  pollfd p{read_fd_, POLLIN, 0};
  if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
  char b = 0;
  return ::read(read_fd_, &b, 1) == 1;
}

void ChildProcess::Kill() { ::kill(pid_, SIGKILL); }

int WaitForChild(pid_t pid, std::chrono::milliseconds timeout, bool* reaped) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
      *reaped = true;
      if (WIFEXITED(status)) return WEXITSTATUS(status);
      if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
      return -1;
    }
    if (std::chrono::steady_clock::now() >= deadline) return -1;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

int ChildProcess::Wait(std::chrono::milliseconds timeout) { return WaitForChild(pid_, timeout, &reaped_); }

}  // namespace kex::testing
