// The library's data shared by every process that loads it: a small named
// block beside the account block. It holds the initialisation count, the
// auto-start bits, the registry probe result, the current-user cache, the
// login-busy owner, the saved confirmation records, the trace switch, the
// trace buffer and the revision loaded last.
//
// Guarded by the interface mutex "G_REMOTE_Mem_Data": every read and write
// of a field happens while the caller holds it.
#pragma once

#include <sys/types.h>

#include <cstdint>

#include "keyledger/store/layout.h"
#include "platform/data_root.h"
#include "platform/shared_memory.h"

namespace kex::keyledger {

inline constexpr char kLibraryDataName[] = "Kex_PW_RC_Remote_LibraryData";
inline constexpr std::size_t kTraceBufferSize = 1000;

#pragma pack(push, 1)
// What the library knows of the user who logged in last.
struct CurrentUserCache {
  uint8_t valid;  // someone is logged in
  char id[33];
  char password[33];
  char hint[66];
  uint16_t level;
  uint8_t disabled;
  uint16_t word134;
  uint8_t settings[kSettingsSize];
  PrivilegeSet pages[kPagesInUse];  // pages 1-12
};

struct LibraryData {
  uint32_t magic;
  int32_t init_count;         // InitialPassword calls not yet undone, machine-wide
  uint32_t auto_start_bits;
  int32_t registry_probe;     // 0-3, or -1 before the first probe
  int32_t loaded_revision;
  uint8_t trace_enabled;
  int32_t login_busy_pid;     // process showing a login dialog; 0 = none
  CurrentUserCache current;
  uint8_t saved_1000[236];
  uint8_t saved_1002[236];
  // The process that wrote each saved record (cleared when it unloads); 0
  // when none did (number 1004 writes record 1000 without claiming it).
  int32_t saved_1000_pid;
  int32_t saved_1002_pid;
  uint8_t flag_1001;
  uint32_t trace_length;
  char trace[kTraceBufferSize];
};
#pragma pack(pop)

inline constexpr uint32_t kLibraryDataMagic = 0x4B4C4431;  // "KLD1"

// Opens (creating) the shared library data of `root`.
Result<platform::SharedMemory> OpenLibraryData(const platform::DataRoot& root);

inline LibraryData& Data(const platform::SharedMemory& block) {
  return *static_cast<LibraryData*>(block.data());
}

}  // namespace kex::keyledger
