/*
 * Builds the platform crash handler's configuration from the program folder's paths, modes and
 * group, then installs it. InstallServerCrashHandler only wraps ServerCrashHandlerConfig, so the
 * configuration can be inspected without installing anything.
 */
#include "gatekeep/startup/server_crash_handler.h"

#include "gatekeep/settings/server_settings.h"

namespace kex::gatekeep {

platform::CrashHandlerConfig ServerCrashHandlerConfig(const platform::DataRoot& root,
                                                      std::vector<std::string> arguments,
                                                      std::chrono::system_clock::time_point start_time) {
  platform::CrashHandlerConfig c;
  c.log_folder = root.Path(kCrashLogFolder);
  c.dir_mode = root.dir_mode();
  c.file_mode = root.file_mode();
  c.group = root.shared_group();
  c.arguments = std::move(arguments);
  c.switch_file = root.Path(kSwitchFileName);
  c.switch_section = "WatchDog";
  c.switch_key = "AutoRestart";
  // The restart switch falls back to a default-constructed ServerSettings' auto_restart, so a
  // switch file without [WatchDog] AutoRestart behaves like the settings' default.
  c.switch_default = ServerSettings{}.auto_restart;
  c.start_time = start_time;
  return c;
}

Status InstallServerCrashHandler(const platform::DataRoot& root, std::vector<std::string> arguments,
                                 std::chrono::system_clock::time_point start_time) {
  return platform::InstallCrashHandler(ServerCrashHandlerConfig(root, std::move(arguments), start_time));
}

}  // namespace kex::gatekeep
