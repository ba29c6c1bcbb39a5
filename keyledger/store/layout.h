// Byte layout of the shared account block and its records. Every struct here
// is packed and little-endian and is copied whole; the offsets are fixed by
// the stored data and checked below.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/clock.h"

namespace kex::keyledger {

inline constexpr char kBlockName[] = "Kex_PW_RC_Remote_ShareMemory_8030";
inline constexpr char kStoreMutexName[] = "Kex_PW_RC_Remote_ShareMemory_Mutex";
inline constexpr char kInterfaceMutexName[] = "G_REMOTE_Mem_Data";
inline constexpr char kRegistryMutexName[] = "RC_Remote_PASSWORD_ACCESS_DATA";
inline constexpr char kInitEventName[] = "R_SERVER_KEYLEDGER_N_UNPASS";
inline constexpr char kUpdateMessageName[] = "KexPasswordUpdateMSG";
inline constexpr char kServerRunningEventName[] = "XKeyledgerServerSingleInstanceEvent";
inline constexpr uint64_t kUpdateMessageWParam = 0x87978377;

inline constexpr int kPageSlots = 20;        // privilege sets per record / template level
inline constexpr int kPagesInUse = 12;       // header byte 4 of a new block
inline constexpr int kRecordCapacity = 20001;
inline constexpr int kMaxLastIndex = 20000;
inline constexpr int kCurrentRevision = 26;

// Levels: a bit ladder.
inline constexpr uint16_t kLevelGuest = 1;
inline constexpr uint16_t kLevelUser = 3;
inline constexpr uint16_t kLevelPowerUser = 7;
inline constexpr uint16_t kLevelSupervisor = 15;

// Account flag bits (record offset 184).
inline constexpr uint32_t kFlagPasswordChanged = 1u << 0;
inline constexpr uint32_t kFlagMustChange = 1u << 1;
inline constexpr uint32_t kFlagInactivityLimit = 1u << 2;
inline constexpr uint32_t kFlagValidUntil = 1u << 3;
inline constexpr uint32_t kFlagMayNotChange = 1u << 4;

// Global option bits (header offset 5098).
inline constexpr uint16_t kOptionCaseSensitive = 1u << 1;

// DVR restriction modes (record offset 136).
inline constexpr uint16_t kDvrModeAll = 0;
inline constexpr uint16_t kDvrModeOne = 1;
inline constexpr uint16_t kDvrModeGroup = 2;

inline constexpr uint64_t kAllBits = ~uint64_t{0};

#pragma pack(push, 1)

// MB_STC_PS_83: the privileges of one application page.
struct PrivilegeSet {
  uint64_t camera_mask;  // bit n = camera n+1
  uint16_t fn;           // function bits of the page
  uint64_t audio_mask;   // bit n = audio channel n+1
  uint16_t fn2;          // function bits, second word
  uint8_t reserved[20];
};
static_assert(sizeof(PrivilegeSet) == 40);
static_assert(offsetof(PrivilegeSet, fn) == 8 && offsetof(PrivilegeSet, audio_mask) == 10 &&
              offsetof(PrivilegeSet, fn2) == 18 && offsetof(PrivilegeSet, reserved) == 20);

struct TemplatePage {
  PrivilegeSet defaults;  // what a new account of the level receives
  PrivilegeSet editable;  // the bits an administrator may change for the level
};
struct LevelTemplate {
  TemplatePage pages[kPageSlots];  // page p at index p - 1
};
static_assert(sizeof(LevelTemplate) == 1600);

struct StoreHeader {
  int32_t last_index;  // highest record index in use
  uint8_t page_count;
  uint8_t auto_login;
  char auto_login_id[33];
  char auto_login_password[33];
  char current_id[33];
  char current_password[33];
  char restart_id[33];
  char restart_password[33];
  uint8_t reserved1[66];
  uint16_t version[4];
  LevelTemplate templates[4];  // levels 1, 3, 7, 15
  uint8_t reserved2[2];
};
static_assert(sizeof(StoreHeader) == 6680);
static_assert(offsetof(StoreHeader, auto_login_id) == 6 && offsetof(StoreHeader, current_id) == 72 &&
              offsetof(StoreHeader, restart_id) == 138 && offsetof(StoreHeader, reserved1) == 204 &&
              offsetof(StoreHeader, version) == 270 && offsetof(StoreHeader, templates) == 278 &&
              offsetof(StoreHeader, reserved2) == 6678);

// Offset in the block of the global option word: word 20 of the first
// Supervisor template entry.
inline constexpr std::size_t kOptionWordOffset = 5098;
static_assert(offsetof(StoreHeader, templates) + 3 * sizeof(LevelTemplate) + 20 == kOptionWordOffset);

struct Date3 {
  uint16_t year;  // 0xFFFF in a last-use date: never used
  uint16_t month;
  uint16_t day;
};

struct AccountRecord {
  char id[33];
  char password[33];
  char hint[65];
  uint8_t disabled;
  uint16_t level;
  uint16_t word134;  // handed to callers beside the privilege set
  uint16_t dvr_mode;
  uint8_t pad138[2];
  int32_t dvr_number;  // DVR number (mode 1) or group number (mode 2)
  // Settings block: bytes 144-271, copied out unchanged.
  platform::SystemTime first_date;
  platform::SystemTime second_date;
  int32_t format_marker;  // 3
  uint8_t list_flags;     // bit 0: offered in the login dialog's ID list
  uint8_t pad181[3];
  uint32_t flags;
  uint8_t pad188[2];
  uint16_t inactivity_days;
  Date3 valid_until;
  uint8_t pad198[2];
  Date3 last_use;
  uint8_t reserved[66];
  PrivilegeSet pages[kPageSlots];  // page p at index p - 1
};
static_assert(sizeof(AccountRecord) == 1072);
static_assert(offsetof(AccountRecord, hint) == 66 && offsetof(AccountRecord, disabled) == 131 &&
              offsetof(AccountRecord, level) == 132 && offsetof(AccountRecord, word134) == 134 &&
              offsetof(AccountRecord, dvr_mode) == 136 && offsetof(AccountRecord, dvr_number) == 140 &&
              offsetof(AccountRecord, first_date) == 144 && offsetof(AccountRecord, second_date) == 160 &&
              offsetof(AccountRecord, format_marker) == 176 && offsetof(AccountRecord, list_flags) == 180 &&
              offsetof(AccountRecord, flags) == 184 && offsetof(AccountRecord, inactivity_days) == 190 &&
              offsetof(AccountRecord, valid_until) == 192 && offsetof(AccountRecord, last_use) == 200 &&
              offsetof(AccountRecord, reserved) == 206 && offsetof(AccountRecord, pages) == 272);
inline constexpr std::size_t kSettingsOffset = 144;
inline constexpr std::size_t kSettingsSize = 128;

struct StoreBlock {
  StoreHeader header;
  AccountRecord records[kRecordCapacity];
};
inline constexpr std::size_t kBlockSize = 21447752;
static_assert(sizeof(StoreBlock) == kBlockSize);

// Bytes of the block a stored image holds when `last_index` records follow record 0.
inline constexpr std::size_t ImageSize(int32_t last_index) {
  return static_cast<std::size_t>(last_index) * sizeof(AccountRecord) + 7752;
}
static_assert(ImageSize(0) == sizeof(StoreHeader) + sizeof(AccountRecord));

// STR_EMAIL: one e-mail entry (2580 bytes).
struct EmailEntry {
  char id[33];
  char password[33];
  char text[2500];
  uint8_t enabled;
  uint8_t pad2567;
  uint16_t level;
  uint8_t reserved[10];
};
static_assert(sizeof(EmailEntry) == 2580);
static_assert(offsetof(EmailEntry, text) == 66 && offsetof(EmailEntry, enabled) == 2566 &&
              offsetof(EmailEntry, level) == 2568);

// The persisted part of a DVR list entry (stcRegDVRUint82).
struct StoredDvr {
  uint8_t in_use;
  char name[35];
  int32_t number;
};
static_assert(sizeof(StoredDvr) == 40);

#pragma pack(pop)

// The 800-byte DVR privilege profile of one account and DVR.
struct ProfileTable {
  PrivilegeSet pages[kPageSlots];
};
static_assert(sizeof(ProfileTable) == 800);

}  // namespace kex::keyledger
