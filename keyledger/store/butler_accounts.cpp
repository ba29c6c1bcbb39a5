// CMyButler: the account records: lookups, queries, the expiry and DVR rules,
// and adding, changing and deleting accounts.
#include <algorithm>
#include <cstring>

#include "keyledger/store/block_access.h"
#include "keyledger/store/butler.h"

#include "keyledger/store/account_edit.h"
#include "keyledger/store/account_index.h"
#include "keyledger/store/apply_changes.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/dvr_rules.h"
#include "keyledger/store/email_list.h"
#include "keyledger/store/expiry.h"
#include "keyledger/store/butler_hold.h"
#include "keyledger/store/store_lock.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {

using platform::text::CopyToField;

// --- Lookups (REQUIRES: the store mutex is held and the block is mapped) ---

int32_t CMyButler::FindLocked(std::string_view id) const {
  // An empty ID names no account (the zero record 0 of a block without
  // accounts must not answer for it). The index answers what a scan from
  // record 0 would.
  if (id.empty()) return -1;
  // The case rule is read on every call, so a change of the store's case option takes effect at
  // the next lookup.
  return index_.Find(*block_, id, CaseSensitiveLocked());
}

// A linear scan over records 0 to the last index with no index kept for hints; when two records
// share a hint, the lower index answers.
int32_t CMyButler::FindByHintLocked(std::string_view hint) const {
  if (hint.empty()) return -1;
  const bool case_sensitive = CaseSensitiveLocked();
  const int32_t last = LastIndex(block_->header);
  for (int32_t i = 0; i <= last; ++i) {
    if (SameId(HintOf(block_->records[i]), hint, case_sensitive)) return i;
  }
  return -1;
}

// Record 0 counts as valid; -1 and anything past the last index do not.
bool CMyButler::ValidIndexLocked(int32_t index) const {
  return index >= 0 && index <= LastIndex(block_->header);
}

// -1 answers both a failed lock and an unknown ID, so a caller cannot tell the two apart.
int32_t CMyButler::FindAccount(std::string_view id) {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  return FindLocked(id);
}

int32_t CMyButler::FindAccountByHint(std::string_view hint) {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  return FindByHintLocked(hint);
}

// Answers the last index as it stands, so a store holding records 0 to 5 answers 5, not 6.
int32_t CMyButler::GetAccountCount() {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  return LastIndex(block_->header);
}

int CMyButler::GetPageCount() {
  Hold hold(*this);
  if (!hold.ok()) return -1;
  // The header field is returned as stored, while GetPrivilegeSet and GetAccountInfoForDvr bound
  // pages with PageCount(header).
  return block_->header.page_count;
}

// --- Queries -------------------------------------------------------------

StoreResult CMyButler::GetPrivilegeSet(int page, std::string_view id, PrivilegeSet* out) {
  // A missing out pointer is refused before the store mutex is taken, so it never waits on the
  // lock.
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  // Pages are numbered from 1: with a page count of 12, page 12 is accepted and reads pages[11],
  // page 0 or 13 is refused.
  if (page < 1 || page > PageCount(block_->header)) return StoreResult::kInvalidArgument;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  *out = block_->records[i].pages[page - 1];
  return StoreResult::kOk;
}

StoreResult CMyButler::GetAccountSettings(std::string_view id, SettingsBlock* settings,
                                       uint16_t* word134) {
  // Both out pointers are required; neither is written unless the account is found.
  if (settings == nullptr || word134 == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  *settings = SettingsOf(block_->records[i]);
  *word134 = block_->records[i].word134;
  return StoreResult::kOk;
}

// 0 answers an unknown ID, a failed lock and an account whose level word is 0 alike.
uint16_t CMyButler::GetLevel(std::string_view id) {
  Hold hold(*this);
  if (!hold.ok()) return 0;
  const int32_t i = FindLocked(id);
  return i < 0 ? 0 : block_->records[i].level;
}

bool CMyButler::IsDisabled(int32_t index) {
  Hold hold(*this);
  // These flag queries answer true whenever they cannot look, so a caller that gates a login on
  // them refuses it.
  if (!hold.ok() || !ValidIndexLocked(index)) return true;
  return block_->records[index].disabled != 0;
}

bool CMyButler::MustChangePassword(int32_t index) {
  Hold hold(*this);
  if (!hold.ok() || !ValidIndexLocked(index)) return true;
  const uint32_t flags = block_->records[index].flags;
  // Example with the mask StorePassword applies: flags 0x02 answer true; after a new password,
  // 0x02 AND 0xFC = 0x00, OR bit 0 gives 0x01, which answers false.
  return (flags & kFlagMustChange) != 0 && (flags & kFlagPasswordChanged) == 0;
}

bool CMyButler::MayNotChangePassword(int32_t index) {
  Hold hold(*this);
  if (!hold.ok() || !ValidIndexLocked(index)) return true;
  return (block_->records[index].flags & kFlagMayNotChange) != 0;
}

StoreResult CMyButler::GetAccountInfo(std::string_view id, int pages, AccountInfo* out) {
  // pages is checked against kPageSlots before the lock; InfoFromRecord copies that many sets
  // straight from the record.
  if (out == nullptr || pages < 0 || pages > kPageSlots) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  *out = InfoFromRecord(block_->records[i], pages);
  return StoreResult::kOk;
}

StoreResult CMyButler::GetAccountInfoForDvr(std::string_view id, int pages, int32_t dvr,
                                         AccountInfo* out) {
  if (out == nullptr || pages < 0 || pages > kPageSlots) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  const AccountRecord& record = block_->records[i];
  // The copy starts with no sets; they are filled below from the profile or the template, never
  // from the record.
  AccountInfo info = InfoFromRecord(record, 0);
  // Example: pages 20 with a page count of 12 gives n = 12, so at most 12 sets are copied.
  const int n = std::min(pages, PageCount(block_->header));
  const ProfileTable* profile = nullptr;
  if (dvr >= 0) {
    // The profile key is built from the ID stored in the record, not from the argument, so an
    // argument differing only in case still finds the profile under a case-insensitive rule.
    auto account = lists_.profiles.find(ProfileKey(IdOf(record)));
    if (account != lists_.profiles.end()) {
      auto found = account->second.find(ProfileName(dvr));
      if (found != account->second.end()) profile = &found->second;
    }
  }
  if (profile != nullptr) {
    info.pages.assign(profile->pages, profile->pages + n);
  } else if (const int li = LevelIndex(record.level); li >= 1) {
    for (int p = 0; p < n; ++p) info.pages.push_back(block_->header.templates[li].pages[p].defaults);
  }
  *out = std::move(info);
  return StoreResult::kOk;
}

// --- Rules ---------------------------------------------------------------

bool CMyButler::CheckExpiry(std::string_view id, const platform::SystemTime& now) {
  Hold hold(*this);
  if (!hold.ok()) return true;
  const int32_t i = FindLocked(id);
  if (i < 0) return true;
  // A store that may not be changed is checked on a copy of the record.
  const bool writable = hold.Writable() == StoreResult::kOk;
  // When the store may not be changed, the rules run on this copy: the answer is still right, but
  // a disable is not kept in the block.
  AccountRecord copy = block_->records[i];
  const ExpiryCheck check = CheckRecordExpiry(writable ? block_->records[i] : copy, ToCalendarDate(now));
  if (check.changed) dirty_.store(true);
  return check.disabled;
}

int CMyButler::SweepOnce(const platform::SystemTime& now) {
  Hold hold(*this);
  // -1 answers any refusal of Writable, an unavailable store as well as a failed lock.
  if (hold.Writable() != StoreResult::kOk) return -1;
  const CalendarDate today = ToCalendarDate(now);
  const int32_t last = LastIndex(block_->header);
  int disabled = 0;
  for (int32_t i = 0; i <= last; ++i) {
    AccountRecord& record = block_->records[i];
    // Accounts already disabled are skipped; only those the rules newly disable are counted.
    if (record.disabled == 0 && ApplyExpiryRules(record, today)) ++disabled;
  }
  if (disabled > 0) dirty_.store(true);
  return disabled;
}

bool CMyButler::CheckDvr(int32_t index, int32_t dvr) {
  Hold hold(*this);
  // Unlike the flag queries, this fails closed with false: no DVR access on a failed lock or a bad
  // index.
  if (!hold.ok() || !ValidIndexLocked(index)) return false;
  return AccountMayUseDvr(block_->records[index], lists_, dvr);
}

StoreResult CMyButler::GetDvrBitmap(int32_t index, DvrBitmap* out) {
  if (out == nullptr) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (!hold.ok()) return StoreResult::kLockFailed;
  // The index is checked under the lock because the last index can change between calls.
  if (!ValidIndexLocked(index)) return StoreResult::kInvalidArgument;
  *out = AccountDvrBitmap(block_->records[index], lists_);
  return StoreResult::kOk;
}

// --- Changes ---------------------------------------------------------------

StoreResult CMyButler::StorePassword(std::string_view id, std::string_view password) {
  // Length is checked before the lock; Writable then answers kLockFailed or kUnavailable itself.
  if (password.size() > kMaxPasswordLength) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  AccountRecord& record = block_->records[i];
  CopyToField(record.password, password);
  // Clears the must-change and changed bits, then sets the changed bit. Only the block changes, so
  // nothing is published here; the change waits for Save.
  record.flags = (record.flags & 0xFC) | kFlagPasswordChanged;
  dirty_.store(true);
  return StoreResult::kOk;
}

StoreResult CMyButler::StoreHint(std::string_view id, std::string_view hint) {
  if (hint.size() > kMaxHintLength) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  // The ID must still exist, so an unknown ID answers kNotFound in directory mode too; a found one
  // leaves the hint and the dirty flag untouched.
  if (options_.directory_mode) return StoreResult::kOk;
  CopyToField(block_->records[i].hint, hint);
  dirty_.store(true);
  return StoreResult::kOk;
}

StoreResult CMyButler::AddAccount(const AccountInfo& info) {
  if (!FitsFields(info) || info.id.empty()) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  // Checked on the raw header field under the lock, so two adders cannot both pass it for the last
  // free record.
  if (block_->header.last_index >= kMaxLastIndex) return StoreResult::kFull;
  // Returns whether DVR profiles already existed under this ID; they are kept and reported as
  // kProfilesKept.
  const bool kept = AddAccountAt(*block_, lists_, info, CaseSensitiveLocked());
  BumpChangeCounter(*block_);
  const StoreResult published = PublishLocked();
  // A failed save outranks kProfilesKept: the account is added either way, and the caller sees
  // only kNotSaved.
  if (published != StoreResult::kOk) return published;
  return kept ? StoreResult::kProfilesKept : StoreResult::kOk;
}

StoreResult CMyButler::UpdateAccount(const AccountInfo& info) {
  if (!FitsFields(info)) return StoreResult::kInvalidArgument;
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  // An empty ID in info finds nothing here and answers kNotFound.
  const int32_t i = FindLocked(info.id);
  if (i < 0) return StoreResult::kNotFound;
  // In directory mode the stored hint is kept, since hints are not stored there.
  UpdateAccountAt(*block_, lists_, i, info, /*with_hint=*/!options_.directory_mode, CaseSensitiveLocked());
  return PublishLocked();
}

StoreResult CMyButler::RenameAccount(std::string_view old_id, std::string_view new_id) {
  if (old_id.empty() || new_id.empty() || new_id.size() > kMaxIdLength ||
      new_id.find('\0') != std::string_view::npos) {
    return StoreResult::kInvalidArgument;
  }
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  const bool case_sensitive = CaseSensitiveLocked();
  // The case rule applies: in a case-insensitive store "GUEST" is refused as well.
  if (SameId(new_id, kGuestId, case_sensitive)) return StoreResult::kInvalidArgument;
  const int32_t i = FindLocked(old_id);
  if (i < 0) return StoreResult::kNotFound;
  if (i == 0) return StoreResult::kInvalidArgument;  // record 0 is always "Guest"
  // An account found at its own index is not a clash, so with a case-insensitive rule "bob" to
  // "Bob" is a plain rename.
  if (const int32_t holder = FindLocked(new_id); holder >= 0 && holder != i) return StoreResult::kNameInUse;
  RenameAccountAt(*block_, lists_, i, new_id, case_sensitive);
  BumpChangeCounter(*block_);
  return PublishLocked();
}

StoreResult CMyButler::ApplyAccountChanges(const AccountChangeSet& changes, ApplyRefusal* why) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  // An empty set is checked after Writable, so it still answers kUnavailable or kLockFailed; on
  // kOk nothing is bumped or saved.
  if (changes.empty()) return StoreResult::kOk;
  const StoreResult applied = ApplyChangeSet(*block_, lists_, changes, /*store_hints=*/!options_.directory_mode, why);
  // ApplyChangeSet checks everything before writing, so a refusal returns here with the block and
  // lists unchanged and nothing saved.
  if (applied != StoreResult::kOk) return applied;
  BumpChangeCounter(*block_);
  // The DVR name index is rebuilt only when the set changed the lists.
  if (!changes.lists.empty()) RebuildDvrIndex(lists_);
  return PublishLocked();
}

// REQUIRES: the store mutex is held, the block is mapped, index is valid.
StoreResult CMyButler::DeleteAtLocked(int32_t index) {
  // Guards both delete paths, by ID and by hint.
  if (index == 0) return StoreResult::kInvalidArgument;  // record 0 is always "Guest"
  // The last record moves into the freed index, so indices found before this call may now name
  // another account.
  DeleteAccountAt(*block_, lists_, index, CaseSensitiveLocked());
  BumpChangeCounter(*block_);
  return PublishLocked();
}

StoreResult CMyButler::DeleteAccount(std::string_view id) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  const int32_t i = FindLocked(id);
  if (i < 0) return StoreResult::kNotFound;
  return DeleteAtLocked(i);
}

StoreResult CMyButler::DeleteAccountByHint(std::string_view hint) {
  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) return w;
  // An empty hint finds nothing, so it answers kNotFound rather than deleting.
  const int32_t i = FindByHintLocked(hint);
  if (i < 0) return StoreResult::kNotFound;
  return DeleteAtLocked(i);
}

}  // namespace kex::keyledger
