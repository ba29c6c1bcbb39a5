#include "gatekeep/startup/console_handle.h"


namespace kex::gatekeep {

ConsoleHandle ThisConsoleHandle() { return platform::ThisWindowHandle(); }

Status PublishConsoleHandle(platform::Registry& hkcu, ConsoleHandle handle) {
  return platform::PublishWindowHandle(hkcu, kUserSettingsKey, kConsoleHandleValue, handle);
}

Status RemoveConsoleHandle(platform::Registry& hkcu) {
  return platform::RemoveWindowHandle(hkcu, kUserSettingsKey, kConsoleHandleValue);
}

Result<ConsoleHandle> ReadConsoleHandle(platform::Registry& hkcu) {
  return platform::ReadWindowHandle(hkcu, kUserSettingsKey, kConsoleHandleValue);
}

Status RequestRaise(const platform::DataRoot& root, ConsoleHandle handle) {
  return platform::RequestRaise(root, kRaiseConsoleMessage, handle);
}

}  // namespace kex::gatekeep
