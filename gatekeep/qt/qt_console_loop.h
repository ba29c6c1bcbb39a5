// QtConsoleLoop: the console thread is the Qt GUI thread. The loop runs the
// work posted to the console controller from the Qt event loop (the
// controller's wake becomes a queued call) and its timers 2004, 2005 and
// 2006 as QTimers.
//
// Posted work runs in slices of kSliceBudget, so a storm of network reports
// leaves room for painting, input and timers between slices: the controller
// wakes the loop only when its queue turns non-empty, and a slice that
// leaves work queues one more run, so one pass of the event loop runs at
// most one slice. It never runs while a
// modal window of the ui is open (QDialog::exec nests the event loop, and
// the work may assume no dialog is open) nor inside a slice that nested the
// event loop: it waits, and runs as soon as the last modal window closes.
// After each slice the loop calls its "after work" callback (the window
// shows what changed) and tells when the console asks to end.
//
// Ownership: the controller and the ui are not owned and must outlive the
// loop; the loop takes over the controller's wake and the ui's "modal
// closed" callback until it is destroyed. Thread-safety: lives on the GUI
// thread; the controller's wake (its Post) is safe from any thread.
#pragma once

#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

#include "gatekeep/console/console_controller.h"
#include "gatekeep/qt/qt_console_ui.h"

namespace kex::gatekeep::qt {

class QtConsoleLoop : public QObject {
  Q_OBJECT

 public:
  static constexpr std::chrono::milliseconds kSliceBudget{5};

  QtConsoleLoop(console::ConsoleController& console, QtConsoleUi& ui, QObject* parent = nullptr);
  ~QtConsoleLoop() override;

  // Starts the three timers and runs what was posted before.
  void Start();
  void set_after_work(std::function<void()> callback) { after_work_ = std::move(callback); }
  // True while posted work waits for a modal window to close.
  bool deferred() const { return deferred_; }
  // True when the last slice left posted work for the next one (a burst).
  bool work_left() const { return work_left_; }

 public slots:
  // Runs a slice of posted work (or defers it; see the file comment).
  void RunPosted();

 signals:
  // The console closed (its Exit path ran) or asked the program to end with
  // `code` (a directory that cannot be read after an import).
  void consoleEnded(int code);

 private:
  void Schedule();
  void AfterWork();

  console::ConsoleController& console_;
  QtConsoleUi& ui_;
  QTimer save_timer_;
  QTimer counters_timer_;
  QTimer count_timer_;
  std::function<void()> after_work_;
  bool running_ = false;   // inside RunPendingFor
  bool deferred_ = false;  // a run was asked for while it could not happen
  bool ended_ = false;
  bool work_left_ = false;
};

}  // namespace kex::gatekeep::qt
