#include "platform/this_process.h"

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

}  // namespace kex::platform
