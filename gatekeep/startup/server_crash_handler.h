// The server's crash handler: a fatal signal writes a report to
// "ErrorLog/%04d%02d.log" in the program folder and, when [WatchDog]
// AutoRestart of "Gatekeep.ini" is 1 (the default), starts the server again
// with the same arguments once the crashed one has ended, so the new instance
// takes over the single-instance mutex. The report and the Linux meaning of
// its fields are described in platform/crash_handler.h.
//
// Thread-safety: install once at the start of the program, before other
// threads run.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/crash_handler.h"
#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kCrashLogFolder = "ErrorLog";

// The handler's configuration for the program folder `root`: the program
// file is this process's, `arguments` are its command line after the
// program, `start_time` is when the process started.
platform::CrashHandlerConfig ServerCrashHandlerConfig(const platform::DataRoot& root,
                                                      std::vector<std::string> arguments,
                                                      std::chrono::system_clock::time_point start_time);

// Installs the handler with that configuration.
Status InstallServerCrashHandler(const platform::DataRoot& root, std::vector<std::string> arguments,
                                 std::chrono::system_clock::time_point start_time);

}  // namespace kex::gatekeep
