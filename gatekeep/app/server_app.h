// The server program without a window: it wires the account library, the
// console controller, the network server, the start-up pieces and the
// control channel, runs the console loop on the main thread, and closes
// everything in order when it is told to end.
//
// Command line: gatekeep --headless [--root DIR] [--no-autorun] [/Auto]
//   --headless    run without a window; the console's questions get their
//                 safe answers and its messages go to standard error. The
//                 service starts listening at once.
//   --root DIR    the data root (default: KEX_ROOT, then the user's folder)
//   --no-autorun  leave the desktop autostart entry alone while running
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kex::gatekeep::app {

struct AppOptions {
  bool headless = false;
  std::optional<std::filesystem::path> root;
  bool autorun = true;
  std::vector<std::string> arguments;  // the whole command line, for a restart after a crash
};

// InvalidArgument naming what is wrong with the command line.
Result<AppOptions> ParseArguments(const std::vector<std::string>& args);
std::string UsageText();

// Runs the server until it is told to end; the exit code.
int RunServer(const AppOptions& options);

}  // namespace kex::gatekeep::app
