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
  return platform::RequestRaise(root, kRaiseConsoleMessage, handle);
}

}  // namespace kex::gatekeep
