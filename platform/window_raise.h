// Bringing a program's running window to the front from a second start, the
// stand-in for posting restore and focus messages to another process's
// window.
//
// A window is named by a handle (the id of the process that shows it). The
// second start broadcasts a registered message whose wparam is the handle;
// the listener of the program with that handle answers it, every other
// receiver ignores it, so a stale handle raises nothing.
//
// The handle is published as a DWORD value in the user's hive while the
// window runs, so a second start can find it.
//
// Thread-safety: RequestRaise and the handle functions are safe from any
// thread. A RaiseListener calls
// its callback on its own thread (post to the window's thread from there).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/broadcast.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::platform {

// The handle of a window this process shows.
uint32_t ThisWindowHandle();
// Writes `handle` as the DWORD `value` of `key`, creating the key.
Status PublishWindowHandle(Registry& hkcu, std::string_view key, std::string_view value, uint32_t handle);
// The published handle. NotFound when there is none, WrongType when the
// value is not a DWORD.
Result<uint32_t> ReadWindowHandle(Registry& hkcu, std::string_view key, std::string_view value);
// Deletes the value; a missing value or key is not an error.
Status RemoveWindowHandle(Registry& hkcu, std::string_view key, std::string_view value);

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
