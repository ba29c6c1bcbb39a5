// Facts about the running process: its id, its program file, its open-file
// limit.
//
// Thread-safety: safe from any thread.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/status.h"

namespace kex::platform {

// The id of this process (what the suite writes where the other system keeps
// a process or window handle).
uint32_t ThisProcessId();

// The absolute path of this process's program file (/proc/self/exe).
Result<std::filesystem::path> ThisProgramPath();

// Raises the number of files this process may hold open to at least
// `wanted` (within the hard limit, which the process cannot raise). Returns
// the limit now in force.
Result<uint64_t> RaiseOpenFileLimit(uint64_t wanted);

}  // namespace kex::platform
