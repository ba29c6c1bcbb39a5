// The console window of the `gatekeep` program, as the server wiring sees it
// (server_app.h: ConsoleWindowHost). A build with the Qt windows makes it
// from window_host.cpp; a build without them from no_window_host.cpp.
#pragma once

#include <memory>
#include <string>

#include "gatekeep/app/server_app.h"

namespace kex::gatekeep::app {

// The window host of this build, with its application object made from the
// command line; null (and `*why`) when there is no window here: no display,
// or a build without windows. Call once, on the main thread.
std::unique_ptr<ConsoleWindowHost> MakeConsoleWindow(int& argc, char** argv, std::string* why);

}  // namespace kex::gatekeep::app
