#include "keyledger/dialogs/countdown_watch.h"

namespace kex::keyledger::dialogs {

void CountdownWatch::Begin() {
  countdown_running_ = false;
  remaining_ = 0;
  idle_running_ = false;
  idle_count_ = 0;
  activity_ = 0;
  if (countdown_seconds_ > 0) StartCountdown();
  if (idle_seconds_ > 0) RestartIdleWatch();
}

void CountdownWatch::StartCountdown() {
  countdown_running_ = true;
  remaining_ = countdown_seconds_;
}

bool CountdownWatch::CountdownTick() {
  if (!countdown_running_) return false;
  --remaining_;
  if (remaining_ > 0) return false;
  remaining_ = 0;
  countdown_running_ = false;
  return true;
}

void CountdownWatch::IdleTick() {
  if (!idle_running_ || countdown_running_ || countdown_seconds_ <= 0) return;
  if (activity_ != 0) {
    activity_ = 0;
    idle_count_ = 0;
    return;
  }
  if (++idle_count_ == idle_seconds_) StartCountdown();
}

void CountdownWatch::Activity(bool always, bool counts) {
  if (always || activity_ != 0) StopCountdown();
  if (counts) ++activity_;
}

void CountdownWatch::StopAll() {
  StopCountdown();
  idle_running_ = false;
}

void CountdownWatch::StopCountdown() {
  countdown_running_ = false;
  remaining_ = 0;
}

void CountdownWatch::RestartIdleWatch() {
  if (idle_seconds_ <= 0) return;
  idle_running_ = true;
  idle_count_ = 0;
}

}  // namespace kex::keyledger::dialogs
