// The count-down and idle watch of the Login and confirmation dialogs, driven
// by the view's timers: CountdownTick once a second (timer 6616), IdleTick
// once a second (timer 6617), and Activity for what the user does.
//
// A count-down shows the seconds left and closes the dialog as Cancel at 0.
// It stops at activity; an idle watch starts it again from the beginning
// after `idle_seconds` without activity. Each dialog says which of its
// events stop the count-down always and which only when some activity was
// seen before (so that the focus a dialog gives itself at start does not
// stop a count-down started at that moment).
//
// Thread-safety: none; the dialog's thread.
#pragma once

namespace kex::keyledger::dialogs {

class CountdownWatch {
 public:
  // Seconds of the count-down (0: none, and the idle watch never acts) and
  // of idleness before it starts again (0: no idle watch).
  CountdownWatch(int countdown_seconds, int idle_seconds)
      : countdown_seconds_(countdown_seconds < 0 ? 0 : countdown_seconds),
        idle_seconds_(idle_seconds < 0 ? 0 : idle_seconds) {}

  // A new run of the dialog: the count-down starts when it has seconds, the
  // idle watch when it has.
  void Begin();
  // True when the count-down reached 0: the dialog closes as Cancel.
  bool CountdownTick();
  void IdleTick();
  // Something the user did. `always` stops a running count-down whatever was
  // seen before; otherwise it stops only when the activity counter was not 0.
  // `counts` raises the counter.
  void Activity(bool always, bool counts = true);
  // OK, Cancel: both stop.
  void StopAll();
  // Forgot Password and the like: the count-down stops; the idle watch
  // starts again afterwards with RestartIdleWatch.
  void StopCountdown();
  void StopIdleWatch() { idle_running_ = false; }
  void RestartIdleWatch();

  bool countdown_running() const { return countdown_running_; }
  // The number shown while the count-down runs (the display is hidden
  // otherwise).
  int remaining() const { return remaining_; }
  bool idle_running() const { return idle_running_; }
  int activity() const { return activity_; }

 private:
  void StartCountdown();

  int countdown_seconds_;
  int idle_seconds_;
  bool countdown_running_ = false;
  int remaining_ = 0;
  bool idle_running_ = false;
  int idle_count_ = 0;
  int activity_ = 0;
};

}  // namespace kex::keyledger::dialogs
