#include "platform/this_process.h"

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <unistd.h>

#include <system_error>

namespace kex::platform {

uint32_t ThisProcessId() { return static_cast<uint32_t>(::getpid()); }

Result<std::filesystem::path> ThisProgramPath() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return Status::IoError("the program path (/proc/self/exe): " + ec.message());
  return exe;
}

Result<uint64_t> RaiseOpenFileLimit(uint64_t wanted) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return Status::FromErrno("getrlimit", errno);
  if (limit.rlim_cur >= wanted) return static_cast<uint64_t>(limit.rlim_cur);
  rlimit raised = limit;
  raised.rlim_cur = limit.rlim_max == RLIM_INFINITY ? wanted : std::min<rlim_t>(wanted, limit.rlim_max);
  if (::setrlimit(RLIMIT_NOFILE, &raised) != 0) return Status::FromErrno("setrlimit", errno);
  return static_cast<uint64_t>(raised.rlim_cur);
}

}  // namespace kex::platform
