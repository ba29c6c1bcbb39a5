#include "platform/crash_handler.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <time.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <memory>
#include <string>
#include <vector>

#include "platform/crash_report.h"
#include "platform/this_process.h"

namespace kex::platform {
namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr std::size_t kCrashStackSize = 128 * 1024;

// Everything the handler needs, prepared at install. Never freed: a handler
// may still read a replaced one.
struct HandlerState {
  std::string log_folder;
  mode_t dir_mode = 0700;
  mode_t file_mode = 0600;
  bool has_group = false;
  gid_t group = 0;
  std::string program;
  std::vector<std::string> argv_text;
  std::vector<char*> argv;  // into argv_text, ends in nullptr
  std::vector<std::string> env_text;
  std::vector<char*> envp;  // into env_text, ends in nullptr
  std::string switch_file;  // empty: never restart
  std::string switch_section;
  std::string switch_key;
  int switch_default = 1;
  crash::CivilTime start_time;
  long utc_offset = 0;  // seconds east of UTC at install
};

std::atomic<const HandlerState*> g_state{nullptr};

// Every state ever installed, so none is freed (or destroyed at exit) while a
// handler could read it.
std::vector<std::unique_ptr<HandlerState>>& InstalledStates() {
  static auto* states = new std::vector<std::unique_ptr<HandlerState>>();
  return *states;
}

// Set by the first thread that enters the handler.
std::atomic<bool> g_entered{false};

// The handler's working memory; only the thread that entered it uses them.
char g_report[2 * crash::kMaxModulePath + 1024];
char g_log_path[crash::kMaxModulePath + 32];
crash::ModuleInfo g_module;

crash::CivilTime LocalCivil(const HandlerState& s, time_t t) {
  return crash::CivilFromEpoch(static_cast<int64_t>(t) + s.utc_offset);
}

uintptr_t ExceptionAddress([[maybe_unused]] const siginfo_t* info, const void* context) {
#if defined(__x86_64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
#elif defined(__aarch64__)
  return static_cast<uintptr_t>(static_cast<const ucontext_t*>(context)->uc_mcontext.pc);
#else
  (void)context;
  return reinterpret_cast<uintptr_t>(info->si_addr);
#endif
}

uint32_t ParameterCount(int sig, const siginfo_t* info) {
  if (info->si_code <= 0) return 2;  // sent by a process: its pid and uid
  return sig == SIGSEGV || sig == SIGBUS ? 1 : 0;
}

void WriteAll(int fd, const char* p, std::size_t n) {
  while (n > 0) {
    const ssize_t w = ::write(fd, p, n);
    if (w < 0) {
      if (errno == EINTR) continue;
      return;
    }
    p += w;
    n -= static_cast<std::size_t>(w);
  }
}

void AppendReport(const HandlerState& s, int sig, const siginfo_t* info, const void* context) {
  timespec now {};
  ::clock_gettime(CLOCK_REALTIME, &now);
  crash::ReportFields f;
  f.time = LocalCivil(s, now.tv_sec);
  f.millisecond = static_cast<int>(now.tv_nsec / 1000000);
  f.program = s.program.c_str();
  f.start_time = s.start_time;
  f.address = ExceptionAddress(info, context);
  if (crash::FindModule("/proc/self/maps", f.address, &g_module)) {
    f.module = g_module.path;
    struct stat st {};
    if (::stat(g_module.path, &st) == 0) f.module_built = LocalCivil(s, st.st_mtime);
    f.module_start = g_module.start;
    f.module_end = g_module.end;
  }
  f.code = static_cast<uint32_t>(sig);
  f.flags = static_cast<uint32_t>(info->si_code);
  f.parameter_count = ParameterCount(sig, info);
  const std::size_t size = crash::FormatReport(f, g_report, sizeof g_report);

  if (::mkdir(s.log_folder.c_str(), s.dir_mode) == 0) {
    if (s.has_group) (void)::chown(s.log_folder.c_str(), static_cast<uid_t>(-1), s.group);
    (void)::chmod(s.log_folder.c_str(), s.dir_mode);
  }
  crash::FixedText path(g_log_path, sizeof g_log_path);
  path.Add(s.log_folder.c_str()).Add("/").Dec(static_cast<uint64_t>(f.time.year), 4)
      .Dec(static_cast<uint64_t>(f.time.month), 2).Add(".log");
  int fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC, s.file_mode);
  if (fd >= 0) {
    if (s.has_group) (void)::fchown(fd, static_cast<uid_t>(-1), s.group);
    (void)::fchmod(fd, s.file_mode);
  } else {
    fd = ::open(g_log_path, O_WRONLY | O_APPEND | O_CLOEXEC);
  }
  if (fd < 0) return;
  WriteAll(fd, g_report, size);
  ::close(fd);
}

void CloseDescriptorsBut(int keep) {
  const auto close_range = [](unsigned first, unsigned last) {
    if (first > last) return;
    if (::close_range(first, last, 0) == 0) return;
    rlimit lim {};
    unsigned top = 65536;
    if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur < top) top = static_cast<unsigned>(lim.rlim_cur);
    for (unsigned fd = first; fd <= last && fd < top; ++fd) ::close(static_cast<int>(fd));
  };
  const auto k = static_cast<unsigned>(keep);
  if (k > 3) close_range(3, k - 1);
  close_range(k + 1 > 3 ? k + 1 : 3, ~0U);
}

// Starts the program again once this process has ended: the child waits for
// the end of file on a pipe whose writing end only this process holds.
void StartAgain(const HandlerState& s) {
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return;
  const pid_t pid = ::_Fork();
  if (pid < 0) {
    ::close(fds[0]);
    ::close(fds[1]);
    return;
  }
  if (pid == 0) {
    ::close(fds[1]);
    CloseDescriptorsBut(fds[0]);
    char c;
    for (;;) {
      const ssize_t r = ::read(fds[0], &c, 1);
      if (r == 0 || (r < 0 && errno != EINTR)) break;
    }
    ::close(fds[0]);
    sigset_t none;
    ::sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);  // the mask survives exec
    ::execve(s.argv[0], s.argv.data(), s.envp.data());
    ::_exit(127);
  }
  ::close(fds[0]);
}

void OnFatalSignal(int sig, siginfo_t* info, void* context) {
  if (g_entered.exchange(true)) {
    for (;;) ::pause();  // another thread reports; its _exit ends us
  }
  if (const HandlerState* s = g_state.load(std::memory_order_acquire)) {
    AppendReport(*s, sig, info, context);
    if (!s->switch_file.empty() &&
        crash::ReadProfileInt(s->switch_file.c_str(), s->switch_section.c_str(),
                              s->switch_key.c_str(), s->switch_default) == 1) {
      StartAgain(*s);
    }
  }
  ::_exit(1);
}

crash::CivilTime ToCivil(const tm& t) {
  crash::CivilTime c;
  c.year = t.tm_year + 1900;
  c.month = t.tm_mon + 1;
  c.day = t.tm_mday;
  c.hour = t.tm_hour;
  c.minute = t.tm_min;
  c.second = t.tm_sec;
  return c;
}

std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  out.reserve(texts.size() + 1);
  for (std::string& t : texts) out.push_back(t.data());
  out.push_back(nullptr);
  return out;
}

struct CrashStack {
  void* memory = nullptr;
  std::size_t size = 0;
  ~CrashStack() {
    if (memory == nullptr) return;
    stack_t off {};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(memory, size);
  }
};

}  // namespace

Status UseCrashStackOnThisThread() {
  thread_local CrashStack stack;
  if (stack.memory != nullptr) return Status::Ok();
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t size = kCrashStackSize + page;  // with a guard page below
  void* memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK, -1, 0);
  if (memory == MAP_FAILED) return Status::FromErrno("map the crash stack", errno);
  ::mprotect(memory, page, PROT_NONE);
  stack_t ss {};
  ss.ss_sp = static_cast<char*>(memory) + page;
  ss.ss_size = kCrashStackSize;
  if (::sigaltstack(&ss, nullptr) != 0) {
    const int err = errno;
    ::munmap(memory, size);
    return Status::FromErrno("install the crash stack", err);
  }
  stack.memory = memory;
  stack.size = size;
  return Status::Ok();
}

Status InstallCrashHandler(const CrashHandlerConfig& config) {
  if (config.log_folder.empty()) return Status::InvalidArgument("the crash log folder is empty");
  auto s = std::make_unique<HandlerState>();
  s->log_folder = config.log_folder.string();
  while (s->log_folder.size() > 1 && s->log_folder.back() == '/') s->log_folder.pop_back();
  if (s->log_folder.size() + 16 >= sizeof g_log_path) {
    return Status::InvalidArgument("the crash log folder path is too long");
  }
  s->dir_mode = config.dir_mode;
  s->file_mode = config.file_mode;
  s->has_group = config.group.has_value();
  s->group = config.group.value_or(0);
  if (config.program.empty()) {
    Result<std::filesystem::path> self = ThisProgramPath();
    if (!self.ok()) return self.status();
    s->program = self->string();
  } else {
    s->program = config.program.string();
  }
  s->argv_text.push_back(s->program);
  s->argv_text.insert(s->argv_text.end(), config.arguments.begin(), config.arguments.end());
  s->argv = Pointers(s->argv_text);
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) s->env_text.emplace_back(*e);
  s->envp = Pointers(s->env_text);
  s->switch_file = config.switch_file.string();
  s->switch_section = config.switch_section;
  s->switch_key = config.switch_key;
  s->switch_default = config.switch_default;

  tm local {};
  const time_t start = std::chrono::system_clock::to_time_t(config.start_time);
  if (::localtime_r(&start, &local) == nullptr) return Status::InvalidArgument("bad start time");
  s->start_time = ToCivil(local);
  const time_t now = ::time(nullptr);
  if (::localtime_r(&now, &local) == nullptr) return Status::IoError("no local time");
  s->utc_offset = local.tm_gmtoff;

  KEX_RETURN_IF_ERROR(UseCrashStackOnThisThread());
  g_state.store(s.get(), std::memory_order_release);
  InstalledStates().push_back(std::move(s));

  struct sigaction sa {};
  sa.sa_sigaction = OnFatalSignal;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  for (const int sig : kFatalSignals) sigaddset(&sa.sa_mask, sig);
  for (const int sig : kFatalSignals) {
    if (::sigaction(sig, &sa, nullptr) != 0) return Status::FromErrno("install the crash handler", errno);
  }
  return Status::Ok();
}

}  // namespace kex::platform
