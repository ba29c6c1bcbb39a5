// The server program: it wires the account library, the console controller,
// the network server, the start-up pieces and the control channel, runs the
// console on the main thread (in the console window's event loop, or in a
// loop of its own without a window), and closes everything in order when it
// is told to end.
//
// Command line: gatekeep [--headless] [--root DIR] [--no-autorun] [/Auto]
//   (none)        the console window; the service starts listening when the
//                 settings say so ("Auto startup") or with /Auto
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

#include "common/language/language.h"
#include "gatekeep/console/console_controller.h"
#include "platform/status.h"

namespace kex::gatekeep::app {

// What a program with a window adds to the server: the ui that answers the
// console (made once the language is known) and the window's event loop.
// Thread-safety: MakeUi and Run on the main thread; Quit from any thread.
class ConsoleWindowHost {
 public:
  virtual ~ConsoleWindowHost() = default;
  // The ui the console talks to; owned by the host.
  virtual console::ConsoleUi& MakeUi(const language::CLanguage* language, const TextLookup& lookup) = 0;
  // Shows the window and runs until the console ends; the exit code.
  virtual int Run(console::ConsoleController& console) = 0;
  // Ends Run (a termination signal).
  virtual void Quit() = 0;
};

struct AppOptions {
  bool headless = false;
  bool auto_start = false;  // "/Auto": listen at once
  std::optional<std::filesystem::path> root;
  bool autorun = true;
  std::vector<std::string> arguments;  // the whole command line, for a restart after a crash
};

// InvalidArgument naming what is wrong with the command line.
Result<AppOptions> ParseArguments(const std::vector<std::string>& args);
std::string UsageText();

// Runs the server until it is told to end; the exit code. Without
// --headless, `window` is the console window (null: this build has none).
// REQUIRES: platform::BlockTerminationSignals() ran on this thread before any
// other thread started (the window host's included).
int RunServer(const AppOptions& options, ConsoleWindowHost* window = nullptr);

}  // namespace kex::gatekeep::app
