// The directory settings: where the directory server is, how to bind to it,
// which of its groups give which level, and how often to synchronise.
//
// Stored as REG_BINARY values under HKLM "Software\Microsoft\NADData":
//   "GI"  400 bytes   general block: i32 server-settings layout (1 or 2) @0,
//                     i32 group map present @4, i32 group-map entries @8;
//                     bytes 12.. are this build's own (GeneralBlock below)
//   "DBS" 780 bytes (layout 1) or 1292 (layout 2): ServerSettings
//   "GM"  41 x n      group map: char[40] group objectGUID text, u8 level code
//   "PI"  16          SYSTEMTIME of the directory's clock after the last
//                     complete pass
// A value longer than 16,000 bytes is split (split_values.h).
//
// Thread-safety: plain values.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/clock.h"
#include "platform/status.h"

namespace kex::keyledger::directory {

inline constexpr std::string_view kSettingsKey = "Software\\Microsoft\\NADData";
inline constexpr std::string_view kGeneralValue = "GI";
inline constexpr std::string_view kServerValue = "DBS";
inline constexpr std::string_view kGroupMapValue = "GM";
inline constexpr std::string_view kPassTimeValue = "PI";

inline constexpr std::size_t kGeneralSize = 400;
inline constexpr std::size_t kServerSizeLayout1 = 780;
inline constexpr std::size_t kServerSizeLayout2 = 1292;
inline constexpr std::size_t kGroupMapEntrySize = 41;
inline constexpr std::size_t kPassTimeSize = 16;

// How the connection to the server is protected. A password is only sent over
// kStartTls or kLdaps unless the administrator chose kPlain knowingly.
enum class TlsMode : uint8_t { kStartTls = 0, kLdaps = 1, kPlain = 2 };

// Group-map level codes.
inline constexpr uint8_t kLevelCodeUser = 1;
inline constexpr uint8_t kLevelCodePowerUser = 2;
inline constexpr uint8_t kLevelCodeSupervisor = 3;

// "DBS".
struct ServerSettings {
  bool directory_mode = false;       // @0 i32, 1 = on
  std::string server;                // @4 char[256]
  int32_t port = 389;                // @260
  bool current_credentials = false;  // @264 u8
  std::string user;                  // @265 char[255]
  std::string password;              // @520 char[255], sealed when stored; clear in memory
  bool automatic = false;            // @775 u8
  int32_t interval_minutes = 60;     // @776; only the low byte counts
  std::string users_container;       // @780 char[255], layout 2
  std::string groups_container;      // @1035 char[257], layout 2
};

// The results of the last attempt, kept in "GI" for status displays.
struct LastPass {
  int32_t result = 0;                 // PassResult value; 0 = never ran
  platform::SystemTime when{};        // local time of the attempt
  uint32_t added = 0, updated = 0, removed = 0, skipped = 0;
};

// "GI" bytes 12.. (this build's own).
struct GeneralBlock {
  int32_t layout = 2;
  TlsMode tls = TlsMode::kStartTls;   // @12
  std::string ca_file;                // @16 char[256]: PEM file of the CAs to trust; empty = system's
  LastPass last;                      // @272 ..
};

struct GroupMapEntry {
  std::string guid_text;  // "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}"
  uint8_t level_code = 0;
  bool operator==(const GroupMapEntry&) const = default;
};

struct DirectorySettings {
  GeneralBlock general;
  ServerSettings server;
  std::vector<GroupMapEntry> group_map;
};

}  // namespace kex::keyledger::directory
