// AccountInfo: a process-local copy of one account, handed out by the store's
// queries and taken by AddAccount / UpdateAccount.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// The ID of record 0, the account every store has.
inline constexpr std::string_view kGuestId = "Guest";

inline constexpr std::size_t kMaxIdLength = 32;
inline constexpr std::size_t kMaxPasswordLength = 32;
inline constexpr std::size_t kMaxHintLength = 64;
inline constexpr std::size_t kMaxEmailTextLength = 2499;

using SettingsBlock = std::array<uint8_t, kSettingsSize>;

struct AccountInfo {
  std::string id;        // at most kMaxIdLength bytes
  std::string password;  // at most kMaxPasswordLength bytes
  std::string hint;      // at most kMaxHintLength bytes
  uint8_t disabled = 0;
  uint16_t level = 0;
  uint16_t word134 = 0;
  uint16_t dvr_mode = kDvrModeAll;
  int32_t dvr_number = 0;
  SettingsBlock settings{};         // record bytes 144-271 (dates, flags, limits)
  std::vector<PrivilegeSet> pages;  // page 1 first

  // Read only by AddAccount and UpdateAccount.
  std::string email_text;  // at most kMaxEmailTextLength bytes; empty: no entry
  bool email_enabled = false;
  ProfileMap profiles;  // DVR privilege profiles; the first 12 sets of each are kept
};

// The settings block of a record, and writing one back.
SettingsBlock SettingsOf(const AccountRecord& record);
void WriteSettings(AccountRecord& record, const SettingsBlock& settings);

// True when every text of `info` fits its field and it has at most
// kPageSlots pages.
bool FitsFields(const AccountInfo& info);

// The copy of `record` with its first `pages` privilege sets (at most
// kPageSlots).
AccountInfo InfoFromRecord(const AccountRecord& record, int pages);

// Writes password, hint (when `with_hint`), disabled, level, word 134, DVR
// mode and number, settings block and the first 12 privilege sets of `info`
// into `record`; the ID and the other bytes are left alone.
// REQUIRES: FitsFields(info).
void WriteInfoFields(const AccountInfo& info, bool with_hint, AccountRecord& record);

// The DVR privilege profiles `info` carries, each cut to its first 12 sets
// (the rest of each table zero).
ProfileMap CarriedProfiles(const AccountInfo& info);

}  // namespace kex::keyledger
