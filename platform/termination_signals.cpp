#include "platform/termination_signals.h"

#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <cerrno>

namespace kex::platform {

namespace {

sigset_t TerminationSet() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTERM);
  sigaddset(&set, SIGINT);
  sigaddset(&set, SIGHUP);
  return set;
}

}  // namespace

Status BlockTerminationSignals() {
  ::signal(SIGPIPE, SIG_IGN);
  const sigset_t set = TerminationSet();
  const int rc = ::pthread_sigmask(SIG_BLOCK, &set, nullptr);
  return rc == 0 ? Status::Ok() : Status::FromErrno("pthread_sigmask", rc);
}

Result<std::unique_ptr<TerminationWatcher>> TerminationWatcher::Start(std::function<void(int)> on_signal) {
  const sigset_t set = TerminationSet();
  const int fd = ::signalfd(-1, &set, SFD_CLOEXEC);
  if (fd < 0) return Status::FromErrno("signalfd", errno);
  const int stop_fd = ::eventfd(0, EFD_CLOEXEC);
  if (stop_fd < 0) {
    const int err = errno;
    ::close(fd);
    return Status::FromErrno("eventfd", err);
  }
  std::unique_ptr<TerminationWatcher> w(new TerminationWatcher(fd, stop_fd, std::move(on_signal)));
  w->thread_ = std::thread([p = w.get()] { p->Run(); });
  return w;
}

TerminationWatcher::TerminationWatcher(int fd, int stop_fd, std::function<void(int)> on_signal)
    : fd_(fd), stop_fd_(stop_fd), on_signal_(std::move(on_signal)) {}

TerminationWatcher::~TerminationWatcher() {
  const uint64_t one = 1;
  (void)::write(stop_fd_, &one, sizeof one);
  if (thread_.joinable()) thread_.join();
  ::close(fd_);
  ::close(stop_fd_);
}

void TerminationWatcher::Run() {
  for (;;) {
    pollfd fds[2] = {{fd_, POLLIN, 0}, {stop_fd_, POLLIN, 0}};
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      return;
    }
    if (fds[1].revents != 0) return;
    signalfd_siginfo info{};
    if (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
      on_signal_(static_cast<int>(info.ssi_signo));
    }
  }
}

}  // namespace kex::platform
