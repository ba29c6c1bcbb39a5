/*
 * Drives the console controller from Qt's event loop. The controller's wake and each QTimer both
 * end up on this object's thread. RunPosted runs one slice of posted work and queues itself again
 * while work is left. It defers instead whenever a modal window is open or a slice is already
 * running. The ui's modal-closed callback restarts a deferred run, and AfterWork reports the
 * console's end just once through consoleEnded.
 */
#include "gatekeep/qt/qt_console_loop.h"

namespace kex::gatekeep::qt {

QtConsoleLoop::QtConsoleLoop(console::ConsoleController& console, QtConsoleUi& ui, QObject* parent)
    : QObject(parent), console_(console), ui_(ui) {
  // Safe from any thread: a queued call to this object's thread.
  console_.set_wake([this] { QMetaObject::invokeMethod(this, &QtConsoleLoop::RunPosted, Qt::QueuedConnection); });
  // The loop restarts only when a run was actually refused; otherwise a closing modal window
  // schedules nothing.
  ui_.set_on_modal_closed([this] {
    if (deferred_) Schedule();
  });
  auto every = [this](QTimer& timer, int period_ms, int id) {
    timer.setInterval(period_ms);
    // Timer work goes straight to the controller without the modal check, then through AfterWork
    // just like a slice.
    connect(&timer, &QTimer::timeout, this, [this, id] {
      console_.OnTimer(id);
      AfterWork();
    });
  };
  every(save_timer_, console::kSaveDirectoryIntervalMs, console::kTimerSaveDirectory);
  every(counters_timer_, console::kConnectionCountersIntervalMs, console::kTimerConnectionCounters);
  every(count_timer_, console::kClientCountIntervalMs, console::kTimerClientCount);
}

QtConsoleLoop::~QtConsoleLoop() {
  // Clearing both callbacks stops the controller and the ui from calling into a destroyed loop.
  console_.set_wake({});
  ui_.set_on_modal_closed({});
}

void QtConsoleLoop::Start() {
  save_timer_.start();
  counters_timer_.start();
  count_timer_.start();
  Schedule();
}

void QtConsoleLoop::Schedule() {
  // Cleared before queuing; a refused run sets it again.
  deferred_ = false;
  QMetaObject::invokeMethod(this, &QtConsoleLoop::RunPosted, Qt::QueuedConnection);
}

void QtConsoleLoop::RunPosted() {
  // running_ catches a nested event loop inside RunPendingFor that calls back in here.
  if (running_ || ui_.modal_open()) {
    deferred_ = true;
    return;
  }
  running_ = true;
  const bool more = console_.RunPendingFor(kSliceBudget);
  running_ = false;
  work_left_ = more;
  AfterWork();
  // Work left, or a run asked for by a loop nested inside the slice.
  if (more || deferred_) Schedule();
}

void QtConsoleLoop::AfterWork() {
  if (after_work_) after_work_();
  if (ended_) return;
  if (console_.exit_requested()) {
    ended_ = true;
    // ended_ lets the signal fire only once; an exit request wins over a plain close.
    emit consoleEnded(*console_.exit_requested());
  } else if (console_.closed()) {
    ended_ = true;
    emit consoleEnded(0);
  }
}

}  // namespace kex::gatekeep::qt
