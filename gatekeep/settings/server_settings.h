// ServerSettings: every setting of the authentication server with its
// default, and where each is stored:
//   - the main key HKLM "Software\Microsoft\Authentication" (port, start-up
//     and notification switches, log settings, window sizes);
//   - the protected record "DataS" (protected_record.h);
//   - the switch file "Gatekeep.ini" in the program folder (keep-alive,
//     IPv6 switch, restart after a crash).
// The failover entries live under the main key too; see failover.h.
//
// Reading never fails as a whole: each value that is missing keeps its
// default, each value that is malformed keeps its default and is named in the
// returned Status, and values out of range are clamped as the loaders say.
//
// Thread-safety: ServerSettings is a plain value; the functions touch only
// their arguments (the registry and profile file are safe from any thread).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "gatekeep/settings/protected_record.h"
#include "platform/data_root.h"
#include "platform/profile_file.h"
#include "platform/registry.h"
#include "platform/status.h"

namespace kex::gatekeep {

inline constexpr std::string_view kMainKey = "Software\\Microsoft\\Authentication";
inline constexpr std::string_view kSwitchFileName = "Gatekeep.ini";

inline constexpr uint32_t kDefaultPort = 3663;
inline constexpr uint32_t kMinWidth = 600;
inline constexpr uint32_t kMinHeight = 480;
inline constexpr uint32_t kMinListWidth = 188;
// The longest log folder the main key may hold, in bytes.
inline constexpr std::size_t kMaxLogPathLength = 259;

struct ServerSettings {
  // Main key.
  uint32_t bind_port = kDefaultPort;  // BindPort, 1-65535
  bool auto_startup = false;          // AutoStartup
  bool show_notify = false;           // ShowNotify
  uint32_t log_keep_days = 31;        // LogKeepDay
  bool log_keep_day_enable = true;    // LogKeepDayEnable
  bool log_recycle = true;            // LogRecycle
  std::string log_path;               // LogPath; see DefaultServerSettings()
  uint32_t width = 600;               // AS_Width, read back at least kMinWidth
  uint32_t height = 480;              // AS_Height, read back at least kMinHeight
  uint32_t list_width = 386;          // AS_List_Width, read back at least kMinListWidth

  // "DataS".
  ProtectedSettings protect;

  // Always on: only clients listed in the directory may log in.
  static constexpr bool kListedClientRule = true;

  // "Gatekeep.ini".
  int ping_interval = 15;  // [Network] Ping_Interval, seconds, 10-3600
  int ping_times = 6;      // [Network] Ping_Times, 6-24
  int winxp_use_ipv6 = 0;  // [Network] WinXPUseIPV6
  int auto_restart = 1;    // [WatchDog] AutoRestart, 1 = restart after a crash

  // Ping_Times x Ping_Interval / 15: the number of 30-second keep-alive ticks
  // a session may stay silent.
  int KeepAliveAllowance() const { return ping_times * ping_interval / 15; }
};

// The defaults, with the log folder "Log/" in the program folder `root`.
ServerSettings DefaultServerSettings(const platform::DataRoot& root);

// The clamping of the switch file.
int ClampPingInterval(int seconds);  // below 10 -> 10, above 3599 -> 3600
int ClampPingTimes(int times);       // 5 or less -> 6, above 23 -> 24

// Reads the main key values into `settings`. Missing values (or a missing
// key) keep what `settings` holds. A value of the wrong type, a port outside
// 1-65535 or a log folder longer than kMaxLogPathLength keeps it too and makes
// the result InvalidArgument naming the first such value; the others are
// still read. Window sizes below their minimum are raised to it.
Status LoadMainKey(platform::Registry& hklm, ServerSettings* settings);

// Writes every main key value of `settings`, creating the key, in one
// transaction. InvalidArgument (nothing written) for a port outside 1-65535
// or a log folder that is too long.
Status SaveMainKey(platform::Registry& hklm, const ServerSettings& settings);

// Writes the three values the "Server Setup" dialog changes: BindPort,
// AutoStartup and ShowNotify.
Status SaveServerSetup(platform::Registry& hklm, const ServerSettings& settings);

// Reads the switch file into `settings`, clamping the keep-alive values.
// A missing file or key keeps the default given by `settings`.
void LoadSwitchFile(const platform::ProfileFile& file, ServerSettings* settings);
// Writes the four switches to the file.
Status SaveSwitchFile(platform::ProfileFile& file, const ServerSettings& settings);

// "Gatekeep.ini" in the program folder `root`, created with the root's mode.
platform::ProfileFile SwitchFile(const platform::DataRoot& root);

}  // namespace kex::gatekeep
