// Named mutex shared by the processes of a data root, with the rules of a
// Windows mutex: owned by a thread, recursive for that thread (each Lock needs
// an Unlock), and robust: when the owning thread or process dies, the next
// waiter gets the mutex and is told that it was abandoned (the data it guards
// may be half-written).
//
// Thread-safety: a handle may be used from any thread; ownership belongs to
// the thread that locked.
#pragma once

#include <chrono>
#include <cstdint>
#include <string_view>

#include "platform/kernel_object.h"
#include "platform/wait.h"

namespace kex::platform {

class NamedMutex {
 public:
  // Creates the mutex or opens it when it exists (existed() tells which).
  // With `initially_owned`, a creating call leaves the calling thread owning
  // it; an opening call does not lock.
  static Result<NamedMutex> Create(const DataRoot& root, std::string_view name,
                                   bool initially_owned = false);
  // Opens an existing mutex; NotFound when there is none.
  static Result<NamedMutex> OpenExisting(const DataRoot& root, std::string_view name);

  bool existed() const { return object_.existed(); }

  // Waits up to `timeout` (kWaitForever: no limit; 0: just try). Returns
  // kSignaled or kAbandoned when the caller now owns the mutex.
  WaitResult Lock(std::chrono::milliseconds timeout = kWaitForever);
  // REQUIRES: the calling thread owns the mutex. Error otherwise.
  Status Unlock();

  // The process that owns the mutex now: its id, 0 when nobody owns it, -1
  // when the owner is not known (its thread ended, or /proc cannot tell).
  // A snapshot for messages: the answer may be stale at once.
  int32_t OwnerProcess() const;
  // True when the calling thread owns the mutex.
  bool HeldByCallingThread() const;

 private:
  explicit NamedMutex(KernelObject object) : object_(std::move(object)) {}
  KernelObject object_;
};

}  // namespace kex::platform
