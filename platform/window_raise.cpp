#include "platform/window_raise.h"

#include "platform/this_process.h"

namespace kex::platform {

uint32_t ThisWindowHandle() { return ThisProcessId(); }

Status PublishWindowHandle(Registry& hkcu, std::string_view key, std::string_view value, uint32_t handle) {
  Result<bool> created = hkcu.CreateKey(key);
  if (!created.ok()) return created.status();
  return hkcu.SetDword(key, value, handle);
}

Result<uint32_t> ReadWindowHandle(Registry& hkcu, std::string_view key, std::string_view value) {
  return hkcu.QueryDword(key, value);
}

Status RemoveWindowHandle(Registry& hkcu, std::string_view key, std::string_view value) {
  const Status s = hkcu.DeleteValue(key, value);
  return s.IsNotFound() ? Status::Ok() : s;
}

Status RequestRaise(const DataRoot& root, std::string_view message_name, uint32_t handle) {
  Result<uint32_t> message = RegisterMessage(root, message_name);
  if (!message.ok()) return message.status();
  Result<int> sent = Broadcast(root, *message, handle, 0);
  return sent.ok() ? Status::Ok() : sent.status();
}

Result<std::unique_ptr<RaiseListener>> RaiseListener::Start(const DataRoot& root, std::string_view message_name,
                                                            uint32_t handle, Callback on_raise) {
  Result<uint32_t> message = RegisterMessage(root, message_name);
  if (!message.ok()) return message.status();
  const uint32_t id = *message;
  Result<std::unique_ptr<BroadcastListener>> listener =
      BroadcastListener::Start(root, [id, handle, on_raise = std::move(on_raise)](const BroadcastMessage& m) {
        if (m.message == id && m.wparam == handle) on_raise();
      });
  if (!listener.ok()) return listener.status();
  return std::unique_ptr<RaiseListener>(new RaiseListener(std::move(listener).value()));
}

}  // namespace kex::platform
