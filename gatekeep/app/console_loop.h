// ConsoleLoop: the console thread of a server without a window. It runs the
// work posted to the console controller and the console's timers (2004 every
// 15 s, 2005 every 30 s, 2006 every 5 s) until it is told to quit.
//
// Thread-safety: Run() owns the calling thread; Quit() and Wake() are safe
// from any thread.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include "gatekeep/console/console_controller.h"

namespace kex::gatekeep::app {

class ConsoleLoop {
 public:
  // Hooks the loop to `console` (its posts wake the loop).
  explicit ConsoleLoop(console::ConsoleController& console);
  ~ConsoleLoop();

  // Runs posted work and timers until Quit() or the console asks to end;
  // returns the console's exit code (0 when it has none).
  int Run();
  void Quit();
  void Wake();

 private:
  console::ConsoleController& console_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool woken_ = false;  // GUARDED_BY(mu_)
  bool quit_ = false;   // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep::app
