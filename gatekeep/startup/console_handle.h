// The console's handle: how a second start of the server finds the running
// console and asks it to come to the front.
//
// The console's handle is the id of the process that runs it (there is no
// window handle to hand around). While the console runs, it publishes the
// handle as the DWORD "hServer" under HKCU "Software\Microsoft\Authentication"
// and listens for the registered broadcast message "KexGatekeepRaiseConsole",
// whose wparam names the console that should come to the front (restore,
// raise, focus). Requests that name another handle are ignored, so a stale
// "hServer" left by a dead console raises nothing.
//
// Thread-safety: the functions are safe from any thread. A
// RaiseRequestListener calls its callback on its own thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "platform/window_raise.h"
#include "platform/data_root.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kUserSettingsKey = "Software\\Microsoft\\Authentication";
inline constexpr std::string_view kConsoleHandleValue = "hServer";
inline constexpr std::string_view kRaiseConsoleMessage = "KexGatekeepRaiseConsole";

using ConsoleHandle = uint32_t;

// The handle of a console that this process runs.
ConsoleHandle ThisConsoleHandle();

// Writes `handle` as "hServer", creating the key when missing.
Status PublishConsoleHandle(platform::Registry& hkcu, ConsoleHandle handle);
// Deletes "hServer"; a missing value or key is not an error.
Status RemoveConsoleHandle(platform::Registry& hkcu);
// The published handle. NotFound when there is none, WrongType when the value
// is not a DWORD.
Result<ConsoleHandle> ReadConsoleHandle(platform::Registry& hkcu);

// Asks the console with `handle` to come to the front (delivered to every
// receiver of the root, answered only by that console).
Status RequestRaise(const platform::DataRoot& root, ConsoleHandle handle);

// Listens for raise requests that name a console's handle; calls its
// callback on the listener's thread (post to the console's thread from
// there).
using RaiseRequestListener = platform::RaiseListener;
inline Result<std::unique_ptr<RaiseRequestListener>> StartRaiseListener(const platform::DataRoot& root,
                                                                        ConsoleHandle handle,
                                                                        platform::RaiseListener::Callback on_raise) {
  return platform::RaiseListener::Start(root, kRaiseConsoleMessage, handle, std::move(on_raise));
}

}  // namespace kex::gatekeep
