#include "gatekeep/startup/console_handle.h"

#include "platform/this_process.h"

namespace kex::gatekeep {

ConsoleHandle ThisConsoleHandle() { return platform::ThisProcessId(); }

Status PublishConsoleHandle(platform::Registry& hkcu, ConsoleHandle handle) {
  Result<bool> created = hkcu.CreateKey(kUserSettingsKey);
  if (!created.ok()) return created.status();
  return hkcu.SetDword(kUserSettingsKey, kConsoleHandleValue, handle);
}

Status RemoveConsoleHandle(platform::Registry& hkcu) {
  const Status s = hkcu.DeleteValue(kUserSettingsKey, kConsoleHandleValue);
  return s.IsNotFound() ? Status::Ok() : s;
}

Result<ConsoleHandle> ReadConsoleHandle(platform::Registry& hkcu) {
  return hkcu.QueryDword(kUserSettingsKey, kConsoleHandleValue);
}

Status RequestRaise(const platform::DataRoot& root, ConsoleHandle handle) {
  Result<uint32_t> message = platform::RegisterMessage(root, kRaiseConsoleMessage);
  if (!message.ok()) return message.status();
  Result<int> sent = platform::Broadcast(root, *message, handle, 0);
  return sent.ok() ? Status::Ok() : sent.status();
}

Result<std::unique_ptr<RaiseRequestListener>> RaiseRequestListener::Start(
    const platform::DataRoot& root, ConsoleHandle handle, Callback on_raise) {
  Result<uint32_t> message = platform::RegisterMessage(root, kRaiseConsoleMessage);
  if (!message.ok()) return message.status();
  const uint32_t id = *message;
  Result<std::unique_ptr<platform::BroadcastListener>> listener = platform::BroadcastListener::Start(
      root, [id, handle, on_raise = std::move(on_raise)](const platform::BroadcastMessage& m) {
        if (m.message == id && m.wparam == handle) on_raise();
      });
  if (!listener.ok()) return listener.status();
  return std::unique_ptr<RaiseRequestListener>(new RaiseRequestListener(std::move(listener).value()));
}

}  // namespace kex::gatekeep
