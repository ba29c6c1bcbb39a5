// What the bench asks of the operating system: the resident memory of the
// server process and room for many sockets.
//
// Thread-safety: safe from any thread.
#pragma once

#include <cstdint>
#include <optional>

namespace kex::tools::bench {

// VmRSS of process `pid` in KiB (from /proc/PID/status); nullopt when it
// cannot be read.
std::optional<int64_t> ResidentKib(int pid);

// Raises this process's limit of open descriptors to its hard limit and
// returns the limit in force afterwards.
int64_t RaiseOpenFileLimit();

}  // namespace kex::tools::bench
