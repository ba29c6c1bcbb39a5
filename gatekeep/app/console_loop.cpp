/*
 * Drives the console controller on a thread without a window. Run alternates between running
 * posted work, firing due timers and sleeping on a condition variable until the earliest timer is
 * due or Wake or Quit is called. Wake and Quit set their flags under mu_ before notifying, so a
 * signal sent while Run is busy is still seen at its next wait.
 */
#include "gatekeep/app/console_loop.h"

#include <algorithm>
#include <array>

namespace kex::gatekeep::app {

using Clock = std::chrono::steady_clock;

ConsoleLoop::ConsoleLoop(console::ConsoleController& console) : console_(console) {
  // Posts made through the console wake the loop; the destructor clears this hook again.
  console_.set_wake([this] { Wake(); });
}

ConsoleLoop::~ConsoleLoop() { console_.set_wake({}); }

void ConsoleLoop::Wake() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    woken_ = true;
  }
  cv_.notify_one();
}

void ConsoleLoop::Quit() {
  {
    std::lock_guard<std::mutex> lock(mu_);
    quit_ = true;
  }
  cv_.notify_one();
}

int ConsoleLoop::Run() {
  struct Timer {
    int id;
    std::chrono::milliseconds period;
    Clock::time_point next;
  };
  const Clock::time_point start = Clock::now();
  std::array<Timer, 3> timers = {{
      {console::kTimerSaveDirectory, std::chrono::milliseconds(console::kSaveDirectoryIntervalMs), {}},
      {console::kTimerConnectionCounters, std::chrono::milliseconds(console::kConnectionCountersIntervalMs), {}},
      {console::kTimerClientCount, std::chrono::milliseconds(console::kClientCountIntervalMs), {}},
  }};
  // Each timer first fires one full period after Run starts.
  for (Timer& t : timers) t.next = start + t.period;
  for (;;) {
    console_.RunPending();
    if (console_.exit_requested()) return *console_.exit_requested();
    if (console_.closed()) return 0;
    const Clock::time_point now = Clock::now();
    for (Timer& t : timers) {
      if (now >= t.next) {
        console_.OnTimer(t.id);
        // The next deadline counts from now, not from the missed one, so a late loop fires each
        // timer once rather than catching up.
        t.next = now + t.period;
      }
    }
    const Clock::time_point wake_at =
        std::min_element(timers.begin(), timers.end(), [](const Timer& a, const Timer& b) { return a.next < b.next; })
            ->next;
    std::unique_lock<std::mutex> lock(mu_);
    // The predicate catches a Wake or Quit that arrived before the wait began; a timeout simply
    // loops to fire the due timers.
    cv_.wait_until(lock, wake_at, [this] { return woken_ || quit_; });
    if (quit_) return 0;
    woken_ = false;
  }
}

}  // namespace kex::gatekeep::app
