/*
 * Reads a process's resident memory from procfs and raises this process's open-descriptor limit as
 * far as its hard limit allows.
 */
#include "tools/gatekeep-bench/process_stats.h"

#include <sys/resource.h>

#include <fstream>
#include <sstream>
#include <string>

namespace kex::tools::bench {

std::optional<int64_t> ResidentKib(int pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    // Only the line starting with "VmRSS:" counts; the number after that six-character prefix is
    // parsed, and >> skips the blanks before it.
    if (line.rfind("VmRSS:", 0) != 0) continue;
    std::istringstream fields(line.substr(6));
    int64_t kib = 0;
    if (fields >> kib) return kib;
  }
  return std::nullopt;
}

int64_t RaiseOpenFileLimit() {
  rlimit limit{};
  // Returns -1 when the current limit cannot be read.
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) return -1;
  if (limit.rlim_cur < limit.rlim_max) {
    rlimit raised = limit;
    raised.rlim_cur = limit.rlim_max;
    // If setrlimit fails, the old limit is kept and that is what gets returned.
    if (::setrlimit(RLIMIT_NOFILE, &raised) == 0) limit = raised;
  }
  // An unlimited soft limit is reported as INT64_MAX.
  return limit.rlim_cur == RLIM_INFINITY ? INT64_MAX : static_cast<int64_t>(limit.rlim_cur);
}

}  // namespace kex::tools::bench
