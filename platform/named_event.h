// Named event shared by the processes of a data root, with the rules of a
// Windows event: manual-reset events stay set until reset and release every
// waiter; auto-reset events release one waiter and reset themselves.
//
// Built on a futex word in shared memory, so a process that dies while
// waiting or setting leaves nothing locked behind.
//
// Thread-safety: a handle may be used from any thread.
#pragma once

#include <chrono>
#include <string_view>

#include "platform/kernel_object.h"
#include "platform/wait.h"

namespace kex::platform {

class NamedEvent {
 public:
  enum class ResetMode { kManual, kAuto };

  // Creates the event, or opens it when it exists (existed() tells which; the
  // reset kind and initial state of an existing event are kept).
  static Result<NamedEvent> Create(const DataRoot& root, std::string_view name, ResetMode reset,
                                   bool initially_set);
  // Opens an existing event; NotFound when there is none.
  static Result<NamedEvent> OpenExisting(const DataRoot& root, std::string_view name);

  bool existed() const { return object_.existed(); }
  ResetMode reset_mode() const;

  void Set();
  void Reset();
  // kSignaled when the event was set (an auto-reset event is consumed), or
  // kTimedOut. kWaitForever waits without limit; 0 only looks.
  WaitResult Wait(std::chrono::milliseconds timeout = kWaitForever);

 private:
  explicit NamedEvent(KernelObject object) : object_(std::move(object)) {}
  KernelObject object_;
};

}  // namespace kex::platform
