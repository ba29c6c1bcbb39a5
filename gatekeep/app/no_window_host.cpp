#include "gatekeep/app/window_host.h"

namespace kex::gatekeep::app {

std::unique_ptr<ConsoleWindowHost> MakeConsoleWindow(int&, char**, std::string* why) {
  if (why != nullptr) *why = "the console window is not part of this build; run with --headless";
  return nullptr;
}

}  // namespace kex::gatekeep::app
