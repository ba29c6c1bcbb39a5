// Bringing a program's running window to the front from a second start, the
// stand-in for posting restore and focus messages to another process's
// window.
//
// A window is named by a handle (the id of the process that shows it). The
// second start broadcasts a registered message whose wparam is the handle;
// the listener of the program with that handle answers it, every other
// receiver ignores it, so a stale handle raises nothing.
//
// Thread-safety: RequestRaise is safe from any thread. A RaiseListener calls
// its callback on its own thread (post to the window's thread from there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/broadcast.h"
#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::platform {

// Asks the window with `handle` to come to the front.
Status RequestRaise(const DataRoot& root, std::string_view message_name, uint32_t handle);

class RaiseListener {
 public:
  using Callback = std::function<void()>;
  // Listens for `message_name` requests that name `handle`.
  static Result<std::unique_ptr<RaiseListener>> Start(const DataRoot& root, std::string_view message_name,
                                                      uint32_t handle, Callback on_raise);
  ~RaiseListener() = default;  // stops; no callback runs once it has returned
  RaiseListener(const RaiseListener&) = delete;
  RaiseListener& operator=(const RaiseListener&) = delete;

 private:
  explicit RaiseListener(std::unique_ptr<BroadcastListener> listener) : listener_(std::move(listener)) {}
  std::unique_ptr<BroadcastListener> listener_;
};

}  // namespace kex::platform
