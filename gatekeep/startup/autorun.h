// The autorun entry: while the server listens, it is started again at the
// next log-on with "/Auto" (listen at once). Two places hold the entry:
//   - HKCU "Software\Microsoft\Windows\CurrentVersion\Run", value
//     "Authentication Server" (REG_SZ) = program path + " /Auto", as the
//     other tools of the suite read it;
//   - an XDG autostart file "kex-gatekeep.desktop" in the autostart folder,
//     which the desktop session actually runs.
//
// Thread-safety: an AutorunEntry uses its registry (safe from any thread)
// and one file; two threads that install and remove at once race.
#pragma once

#include <filesystem>
#include <string_view>

#include "platform/autostart_entry.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kRunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view kRunValue = "Authentication Server";
inline constexpr std::string_view kAutoArgument = "/Auto";
inline constexpr std::string_view kAutostartFileName = "kex-gatekeep.desktop";

class AutorunEntry {
 public:
  // `hkcu` stays the caller's and must outlive the entry. `program` is the
  // server's program file; `autostart_folder` the session's autostart folder
  // (platform::AutostartEntry::DefaultFolder() outside tests).
  AutorunEntry(platform::Registry& hkcu, std::filesystem::path program,
               std::filesystem::path autostart_folder);

  // Writes the Run value and the autostart file (replacing earlier ones).
  Status Install();
  // Deletes both; a missing one is not an error. Tries both even when the
  // first fails, and returns the first failure.
  Status Remove();

 private:
  platform::Registry& hkcu_;
  std::filesystem::path program_;
  platform::AutostartEntry autostart_;
};

}  // namespace kex::gatekeep
