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
// A value longer than 16,000 bytes is split (split_values.h). Integers are
// little-endian; texts are NUL-terminated in their fields, so a text may hold
// at most the field's size - 1 bytes and no NUL.
//
// The Encode/Decode functions below are the byte layouts only; reading and
// writing the registry is settings_store.h, the password field's sealing
// settings_secret.h.
//
// Thread-safety: plain values and pure functions.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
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

// "GI" offsets.
inline constexpr std::size_t kGeneralLayoutAt = 0;
inline constexpr std::size_t kGeneralMapPresentAt = 4;
inline constexpr std::size_t kGeneralMapCountAt = 8;
inline constexpr std::size_t kGeneralTlsAt = 12;
inline constexpr std::size_t kGeneralCaFileAt = 16;
inline constexpr std::size_t kCaFileFieldSize = 256;
inline constexpr std::size_t kGeneralLastPassAt = 272;  // i32 result, SYSTEMTIME, 4 x u32 counts
inline constexpr std::size_t kLastPassSize = 4 + 16 + 4 * 4;

// "DBS" offsets and field sizes.
inline constexpr std::size_t kServerModeAt = 0;
inline constexpr std::size_t kServerNameAt = 4;
inline constexpr std::size_t kServerNameFieldSize = 256;
inline constexpr std::size_t kServerPortAt = 260;
inline constexpr std::size_t kServerCurrentCredentialsAt = 264;
inline constexpr std::size_t kServerUserAt = 265;
inline constexpr std::size_t kUserFieldSize = 255;
inline constexpr std::size_t kServerPasswordAt = 520;
inline constexpr std::size_t kPasswordFieldSize = 255;
inline constexpr std::size_t kServerAutomaticAt = 775;
inline constexpr std::size_t kServerIntervalAt = 776;
inline constexpr std::size_t kServerUsersContainerAt = 780;
inline constexpr std::size_t kUsersContainerFieldSize = 255;
inline constexpr std::size_t kServerGroupsContainerAt = 1035;
inline constexpr std::size_t kGroupsContainerFieldSize = 257;

// "GM" entry: the GUID text field, then the level code.
inline constexpr std::size_t kGroupGuidFieldSize = 40;

// A sanity bound on GI's entry count; a larger count is damage.
inline constexpr int32_t kMaxGroupMapEntries = 100000;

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
  bool operator==(const ServerSettings&) const = default;
};

// The results of the last attempt, kept in "GI" for status displays.
struct LastPass {
  int32_t result = 0;                 // PassResult value; 0 = never ran
  platform::SystemTime when{};        // local time of the attempt
  uint32_t added = 0, updated = 0, removed = 0, skipped = 0;
  bool operator==(const LastPass&) const = default;
};

// "GI". Bytes 12.. are this build's own.
struct GeneralBlock {
  int32_t layout = 2;
  // Whether a group map is stored and how many entries it has. The save sets
  // them from the group map it writes.
  int32_t map_present = 0;            // @4
  int32_t map_count = 0;              // @8
  TlsMode tls = TlsMode::kStartTls;   // @12
  std::string ca_file;                // @16 char[256]: PEM file of the CAs to trust; empty = system's
  LastPass last;                      // @272 ..
  bool operator==(const GeneralBlock&) const = default;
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

  // What the load could not read, kept apart from the settings (the save
  // ignores both). A pass must not run on settings with either set: it would
  // drop the accounts of every group, or bind without the password.
  // "GI" names a group map but "GM" is missing or of another size: the map
  // was treated as absent.
  bool group_map_unreadable = false;
  // The sealed service password could not be opened (its key container is
  // gone, or the field is damaged): the password was treated as empty.
  bool password_unreadable = false;
  bool operator==(const DirectorySettings&) const = default;
};

// The bytes of "DBS" @520 as stored (sealed, see settings_secret.h).
using PasswordField = std::array<char, kPasswordFieldSize>;

// The size of "DBS" in `layout` (1 or 2); 0 for any other layout.
std::size_t ServerSizeOfLayout(int32_t layout);

// "GI". Encode: InvalidArgument for a layout other than 1 or 2, a TLS mode
// out of range, or a CA file path that does not fit its field (or holds a
// NUL). Decode: Corruption unless the value is 400 bytes with a known layout
// and an entry count of 0 to kMaxGroupMapEntries; a TLS byte that names no
// mode (bytes 12.. were reserved for older writers) reads as kStartTls.
Status ValidateGeneralFields(const GeneralBlock& general);
Result<std::string> EncodeGeneral(const GeneralBlock& general);
Result<GeneralBlock> DecodeGeneral(std::string_view bytes);
// The LastPass bytes of a "GI" value. REQUIRES: general.size() == kGeneralSize.
void PutLastPass(std::string& general, const LastPass& last);

// "DBS". `server.password` is not used: the field @520 is written from
// `sealed_password` as it is. InvalidArgument when a text does not fit its
// field or holds a NUL (naming the field), or when layout 1 is asked for
// with a container path (layout 1 has no room for it).
Status ValidateServerFields(const ServerSettings& server, int32_t layout);
Result<std::string> EncodeServer(const ServerSettings& server, int32_t layout,
                                 std::span<const char, kPasswordFieldSize> sealed_password);

struct StoredServer {
  ServerSettings settings;  // password empty: see password_field
  int32_t layout = 2;       // from the value's size
  PasswordField password_field{};
};
// Corruption unless the value is 780 or 1292 bytes.
Result<StoredServer> DecodeServer(std::string_view bytes);

// "GM", 41 bytes an entry. Encode: InvalidArgument when a GUID text does not
// fit its field or holds a NUL. Decode: Corruption unless the size is a
// multiple of 41. Neither checks that the texts are GUID texts
// (ValidateSettings in settings_store.h does).
Result<std::string> EncodeGroupMap(std::span<const GroupMapEntry> entries);
Result<std::vector<GroupMapEntry>> DecodeGroupMap(std::string_view bytes);

}  // namespace kex::keyledger::directory
