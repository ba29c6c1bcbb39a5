// gatekeep: the authentication server.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "gatekeep/app/server_app.h"
#include "gatekeep/app/window_host.h"
#include "platform/termination_signals.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv, argv + argc);
  for (const std::string& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(kex::gatekeep::app::UsageText().c_str(), stdout);
      return 0;
    }
  }
  kex::Result<kex::gatekeep::app::AppOptions> options = kex::gatekeep::app::ParseArguments(args);
  if (!options.ok()) {
    std::fprintf(stderr, "gatekeep: %s\n%s", options.status().message().c_str(),
                 kex::gatekeep::app::UsageText().c_str());
    return 2;
  }
  // Before any thread starts (the window's toolkit starts its own): the
  // termination signals go to the server's watcher thread only, never end
  // the program by their default action.
  if (kex::Status blocked = kex::platform::BlockTerminationSignals(); !blocked.ok()) {
    std::fprintf(stderr, "gatekeep: %s\n", blocked.ToString().c_str());
  }
  if (options->headless) return kex::gatekeep::app::RunServer(*options);
  std::string why;
  std::unique_ptr<kex::gatekeep::app::ConsoleWindowHost> window =
      kex::gatekeep::app::MakeConsoleWindow(argc, argv, &why);
  if (!window) {
    std::fprintf(stderr, "gatekeep: %s\n", why.c_str());
    return 2;
  }
  return kex::gatekeep::app::RunServer(*options, window.get());
}
