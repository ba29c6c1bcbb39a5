#include "platform/subprocess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <utility>

extern char** environ;

namespace kex::platform {
namespace {

// Owns a descriptor and closes it.
class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() { Reset(); }
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  int get() const { return fd_; }
  void Reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
};

// A close-on-exec copy of `fd` numbered 3 or higher: placing the standard
// descriptors 0-2 in a child then never overwrites a descriptor still to be
// placed (also when the caller runs with 0, 1 or 2 closed).
Result<Fd> HighCopy(int fd) {
  const int copy = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
  if (copy < 0) return Status::FromErrno("cannot copy descriptor " + std::to_string(fd), errno);
  return Fd(copy);
}

Result<std::pair<Fd, Fd>> MakePipe() {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return Status::FromErrno("cannot make a pipe", errno);
  Fd read_end(fds[0]);
  Fd write_end(fds[1]);
  for (Fd* end : {&read_end, &write_end}) {
    if (end->get() < 3) {
      auto high = HighCopy(end->get());
      if (!high.ok()) return high.status();
      *end = std::move(*high);
    }
  }
  return std::make_pair(std::move(read_end), std::move(write_end));
}

// Where one program's standard descriptors come from; -1 means /dev/null.
struct ChildFds {
  int in = -1;
  int out = -1;
  int err = -1;
};

// Starts one program in process group `group` (0: a new group led by it).
// Returns 0 and sets `*pid`, or returns the error number of the failure.
int Spawn(const CommandLine& command, const ChildFds& fds, int group, int* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attr;
  int rc = posix_spawn_file_actions_init(&actions);
  if (rc != 0) return rc;
  rc = posix_spawnattr_init(&attr);
  if (rc != 0) {
    posix_spawn_file_actions_destroy(&actions);
    return rc;
  }
  auto place = [&](int from, int to, int null_flags) {
    if (rc != 0) return;
    rc = from >= 0 ? posix_spawn_file_actions_adddup2(&actions, from, to)
                   : posix_spawn_file_actions_addopen(&actions, to, "/dev/null", null_flags, 0);
  };
  place(fds.in, 0, O_RDONLY);
  place(fds.out, 1, O_WRONLY);
  place(fds.err, 2, O_WRONLY);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
  // Descriptors the process opened without close-on-exec stay out too.
  if (rc == 0) rc = posix_spawn_file_actions_addclosefrom_np(&actions, 3);
#endif
  sigset_t no_signals;
  sigset_t all_signals;
  sigemptyset(&no_signals);
  sigfillset(&all_signals);
  if (rc == 0) {
    rc = posix_spawnattr_setflags(
        &attr, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  }
  if (rc == 0) rc = posix_spawnattr_setpgroup(&attr, group);
  if (rc == 0) rc = posix_spawnattr_setsigmask(&attr, &no_signals);
  if (rc == 0) rc = posix_spawnattr_setsigdefault(&attr, &all_signals);
  if (rc == 0) {
    std::vector<char*> argv;
    argv.reserve(command.size() + 1);
    for (const std::string& word : command) argv.push_back(const_cast<char*>(word.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    // Reports a program that cannot be found or run as an error number; the
    // child never runs in that case.
    rc = posix_spawnp(&child, argv[0], &actions, &attr, argv.data(), environ);
    if (rc == 0) *pid = child;
  }
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

Status StartFailure(const std::string& program, int err) {
  if (err == ENOENT) return Status::NotFound("cannot start " + program + ": program not found");
  return Status::FromErrno("cannot start " + program, err);
}

}  // namespace

Result<ProcessPipeline> ProcessPipeline::Start(const std::vector<CommandLine>& programs,
                                               const PipelineOptions& options) {
  if (programs.empty()) return Status::InvalidArgument("no program to start");
  for (const CommandLine& command : programs) {
    if (command.empty() || command[0].empty()) {
      return Status::InvalidArgument("empty command line");
    }
  }
  Fd out, err;
  if (options.stdout_fd >= 0) {
    auto copy = HighCopy(options.stdout_fd);
    if (!copy.ok()) return copy.status();
    out = std::move(*copy);
  }
  if (options.stderr_fd >= 0) {
    auto copy = HighCopy(options.stderr_fd);
    if (!copy.ok()) return copy.status();
    err = std::move(*copy);
  }

  ProcessPipeline pipeline;
  pipeline.collected_ = false;  // the destructor cleans up after a failure below
  Fd upstream;                  // read end of the previous program's output
  for (size_t i = 0; i < programs.size(); ++i) {
    const bool last = i + 1 == programs.size();
    Fd downstream_read, downstream_write;
    if (!last) {
      auto pipe = MakePipe();
      if (!pipe.ok()) return pipe.status();
      downstream_read = std::move(pipe->first);
      downstream_write = std::move(pipe->second);
    }
    ChildFds fds{upstream.get(), last ? out.get() : downstream_write.get(), err.get()};
    int pid = -1;
    const int rc = Spawn(programs[i], fds, i == 0 ? 0 : pipeline.group_, &pid);
    if (rc != 0) return StartFailure(programs[i][0], rc);
    pipeline.procs_.push_back(Proc{pid, std::nullopt});
    if (i == 0) pipeline.group_ = pid;
    // The children hold their own copies; the next program reads from here.
    upstream = std::move(downstream_read);
  }
  return pipeline;
}

ProcessPipeline::ProcessPipeline(ProcessPipeline&& other) noexcept
    : procs_(std::move(other.procs_)),
      group_(std::exchange(other.group_, -1)),
      collected_(std::exchange(other.collected_, true)) {}

ProcessPipeline::~ProcessPipeline() {
  if (collected_) return;
  Kill();
  CollectAll(true);
}

bool ProcessPipeline::CheckEnded() {
  if (collected_) return true;
  bool all_ended = true;
  for (Proc& p : procs_) {
    if (p.status) continue;
    siginfo_t info{};
    // WNOWAIT: look without collecting, so the pid (and the group id, which is
    // the first pid) stays ours until every process has ended.
    int rc;
    do {
      rc = ::waitid(P_PID, static_cast<id_t>(p.pid), &info, WEXITED | WNOHANG | WNOWAIT);
    } while (rc != 0 && errno == EINTR);
    if (rc != 0) {
      p.status = -1;  // collected behind our back (SIGCHLD ignored): gone
      continue;
    }
    if (info.si_pid == 0) {
      all_ended = false;
      continue;
    }
    p.status = info.si_code == CLD_EXITED ? info.si_status : 128 + info.si_status;
  }
  if (all_ended) CollectAll(false);
  return all_ended;
}

void ProcessPipeline::CollectAll(bool block) {
  for (Proc& p : procs_) {
    int status = 0;
    pid_t rc;
    do {
      rc = ::waitpid(p.pid, &status, block ? 0 : WNOHANG);
    } while (rc < 0 && errno == EINTR);
    if (rc == p.pid && !p.status) {
      p.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
  }
  collected_ = true;
}

bool ProcessPipeline::Ended() { return CheckEnded(); }

bool ProcessPipeline::Wait(std::chrono::milliseconds timeout) {
  using Clock = std::chrono::steady_clock;
  const bool forever = timeout == kWaitForever;
  const Clock::time_point deadline = Clock::now() + std::max(timeout, std::chrono::milliseconds(0));
  std::chrono::milliseconds pause(1);
  while (!CheckEnded()) {
    if (!forever) {
      const Clock::time_point now = Clock::now();
      if (now >= deadline) return false;
      pause = std::min(pause, std::chrono::ceil<std::chrono::milliseconds>(deadline - now));
    }
    std::this_thread::sleep_for(pause);
    pause = std::min(pause * 2, std::chrono::milliseconds(20));
  }
  return true;
}

void ProcessPipeline::Kill() {
  if (collected_) return;
  // Nothing is collected yet, so the group id and every pid still name our
  // processes (alive or zombies).
  if (group_ > 0) ::kill(-group_, SIGKILL);
  for (const Proc& p : procs_) {
    if (!p.status) ::kill(p.pid, SIGKILL);
  }
}

std::optional<int> ProcessPipeline::exit_status(size_t index) const {
  if (index >= procs_.size()) return std::nullopt;
  return procs_[index].status;
}

}  // namespace kex::platform
