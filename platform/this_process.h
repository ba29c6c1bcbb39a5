// Facts about the running process: its id and its program file.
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

}  // namespace kex::platform
