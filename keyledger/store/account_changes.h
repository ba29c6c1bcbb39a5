// AccountChangeSet: what the account editor changed in its working copy,
// written back by CMyButler::ApplyAccountChanges in one hold of the store and
// one save.
//
// The editor works on a copy for minutes while logins, the server's DVR
// announcements and other processes keep changing the store. So a change set
// names only what the editor changed: per account the fields and bits it
// touched, and the list edits as operations to replay, never whole copies.
// Whatever else happened meanwhile survives the write.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

// Parts of a record an AccountChange takes from its `record`.
enum AccountField : uint32_t {
  kFieldPassword = 1u << 0,
  kFieldHint = 1u << 1,
  kFieldDisabled = 1u << 2,
  kFieldListFlags = 1u << 3,      // the option byte at offset 180
  kFieldInactivityDays = 1u << 4,
  kFieldValidUntil = 1u << 5,
  kFieldLastUse = 1u << 6,
  kFieldExpiryDays = 1u << 7,     // reserved bytes 206-207 (see ExpiryDaysOf)
  kFieldRestriction = 1u << 8,    // DVR mode and number
  kFieldEmail = 1u << 9,          // email_enabled and email_text
  kFieldWord134 = 1u << 10,
};

// The editor keeps the days of "Expire in" in the two reserved bytes after
// the last-use date; stored data written before has zero there.
inline uint16_t ExpiryDaysOf(const AccountRecord& record) {
  return static_cast<uint16_t>(record.reserved[0] | (record.reserved[1] << 8));
}
inline void SetExpiryDays(AccountRecord& record, uint16_t days) {
  record.reserved[0] = static_cast<uint8_t>(days & 0xFF);
  record.reserved[1] = static_cast<uint8_t>(days >> 8);
}

struct AccountChange {
  // The ID the account had when the editor copied it; empty for a new account.
  std::string original_id;
  // The account goes (only with a non-empty original_id).
  bool removed = false;
  // The edited record. Its ID is the account's ID after the change (a rename
  // when it differs from original_id). A new account is written whole.
  AccountRecord record{};
  uint32_t fields = 0;     // AccountField bits taken from `record`
  uint32_t flag_mask = 0;  // bits of the account flags (offset 184) taken from `record`
  uint32_t page_mask = 0;  // bit p-1: privilege set p taken from `record`
  bool email_enabled = false;  // with kFieldEmail; an empty text removes the entry
  std::string email_text;
  // DVR profiles the editor changed, by profile name ("%d" of the DVR),
  // replacing the stored tables of those names.
  std::map<std::string, ProfileTable> profiles;
};

// One edit of the DVR list or the groups, replayed in order. Numbers are the
// editor's numbers: the store may hand out other ones when its lists changed
// meanwhile, and maps every later use (members, account restrictions of mode
// 2) onto them.
struct DvrListOp {
  enum class Kind { kAddDvr, kAddGroup, kEditGroup, kDeleteGroup };
  Kind kind = Kind::kAddDvr;
  int32_t number = 0;            // the DVR (kAddDvr) or group number in the editor
  // kAddDvr, kAddGroup, kEditGroup: the name. kDeleteGroup: the group's
  // name when the editor gives it; a group that no longer has it (its number
  // was handed to another group meanwhile) is not deleted.
  std::string name;
  std::vector<int32_t> members;  // kAddGroup, kEditGroup: the editor's DVR numbers, ascending
};

struct AutoLoginChange {
  bool enabled = false;
  std::string id;
  std::string password;
};

struct AccountChangeSet {
  std::vector<AccountChange> accounts;
  std::vector<DvrListOp> lists;               // applied before the accounts
  std::optional<bool> case_sensitive;         // option bit 1
  std::optional<AutoLoginChange> auto_login;  // the auto-login pair of the header

  bool empty() const {
    return accounts.empty() && lists.empty() && !case_sensitive && !auto_login;
  }
};

// Why ApplyAccountChanges refused: the account the refusal is about.
struct ApplyRefusal {
  std::string id;
};

}  // namespace kex::keyledger
