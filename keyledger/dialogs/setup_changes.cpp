// OK of the account setup window, and the change set it hands the store.
#include <cstring>
#include <string>
#include <unordered_set>

#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {

namespace {

bool SameDate(const Date3& a, const Date3& b) { return a.year == b.year && a.month == b.month && a.day == b.day; }

// The AccountField bits in which `now` differs from `was`.
uint32_t ChangedFields(const AccountRecord& was, const AccountRecord& now) {
  using platform::text::FieldView;
  uint32_t fields = 0;
  // Text fields are compared through FieldView rather than as raw arrays.
  if (FieldView(was.password) != FieldView(now.password)) fields |= kFieldPassword;
  if (FieldView(was.hint) != FieldView(now.hint)) fields |= kFieldHint;
  if (was.disabled != now.disabled) fields |= kFieldDisabled;
  if (was.list_flags != now.list_flags) fields |= kFieldListFlags;
  if (was.inactivity_days != now.inactivity_days) fields |= kFieldInactivityDays;
  if (!SameDate(was.valid_until, now.valid_until)) fields |= kFieldValidUntil;
  if (!SameDate(was.last_use, now.last_use)) fields |= kFieldLastUse;
  // Expiry is compared through ExpiryDaysOf rather than a record member.
  if (ExpiryDaysOf(was) != ExpiryDaysOf(now)) fields |= kFieldExpiryDays;
  // Mode and number share one change bit, so a new DVR number alone still sets kFieldRestriction.
  if (was.dvr_mode != now.dvr_mode || was.dvr_number != now.dvr_number) fields |= kFieldRestriction;
  if (was.word134 != now.word134) fields |= kFieldWord134;
  return fields;
}

// Bit p is set when slot p differs in any byte, reserved bytes included. If only slot 2 changed,
// the mask is 0x4.
uint32_t ChangedPages(const AccountRecord& was, const AccountRecord& now) {
  uint32_t mask = 0;
  for (int p = 0; p < kPageSlots; ++p) {
    if (std::memcmp(&was.pages[p], &now.pages[p], sizeof(PrivilegeSet)) != 0) mask |= 1u << p;
  }
  return mask;
}

}  // namespace

// Only group mode is checked, and its number must name a group that is in use; every other mode is
// accepted.
bool PasswordSetupSession::RestrictionValid(uint16_t mode, int32_t number) const {
  if (mode != kDvrModeGroup) return true;
  for (const DvrGroup& g : groups_) {
    if (g.in_use && g.number == number) return true;
  }
  return false;
}

// Walks the group member lists, which no longer hold removed accounts, and returns the index of
// the first account whose working record names no usable group.
std::optional<int> PasswordSetupSession::NoValidGroup() const {
  for (int g = 0; g < kGroups; ++g) {
    for (int i : members_[g]) {
      const AccountRecord& r = accounts_[static_cast<std::size_t>(i)].now;
      if (!RestrictionValid(r.dvr_mode, r.dvr_number)) return i;
    }
  }
  return std::nullopt;
}

SetupStep PasswordSetupSession::Ok() {
  // Nothing is saved or checked if the store cannot be written.
  if (!backend_.RegistryWritable()) {
    return SetupStep{false, Message("IDS_REGISTRY_WRITE_ERR", "The account data cannot be written.")};
  }
  const DialogMessage no_group = Message("IDS_X61X_NO_REGOIN", "No Valid Group!\nPlease selecte one.");
  // The panel's restriction is checked before SaveShown, so a bad choice is refused before it
  // reaches the working record.
  if (shown_ > 0 && !RestrictionValid(shown_fields_.dvr_mode, shown_fields_.dvr_number)) {
    return SetupStep{false, no_group};
  }
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  // After saving, every account is checked, and the first bad one is shown so it can be corrected.
  if (std::optional<int> bad = NoValidGroup()) {
    Show(NodeOf(*bad));
    return SetupStep{false, no_group};
  }
  // Turning the case option off must not leave two IDs that differ only in case.
  if (snapshot_.case_sensitive && !case_sensitive_) {
    // IDs are compared lowercased and removed accounts are skipped, so a removed ID does not block
    // another ID that differs from it only in case.
    std::unordered_set<std::string> seen;
    for (int i = 0; i < account_count(); ++i) {
      if (accounts_[static_cast<std::size_t>(i)].removed) continue;
      if (!seen.insert(platform::text::ToLower(IdOf(i))).second) {
        Show(NodeOf(i));
        return SetupStep{false, Message("IDS_PASS_NEW_ID_USED", "This ID is used already. Please choose another one.")};
      }
    }
  }
  backend_.WaitForProfiles();
  // nullopt when the option is unchanged.
  const std::optional<bool> allow =
      allow_removing_ != snapshot_.allow_removing ? std::optional<bool>(allow_removing_) : std::nullopt;
  CommitOutcome outcome = backend_.Commit(Changes(), allow);
  if (!outcome.ok) {
    // The store may name an ID to select, and the window moves to it if the ID is still found.
    if (!outcome.select_id.empty()) {
      if (const int i = FindId(outcome.select_id, -1); i >= 0) Show(NodeOf(i));
    }
    return SetupStep{false, outcome.refusal};
  }
  return SetupStep{true, {}};
}

AccountChangeSet PasswordSetupSession::Changes() const {
  AccountChangeSet set;
  for (const WorkingAccount& a : accounts_) {
    // A new account is sent whole, with every field, flag and page bit set. One that was added and
    // then removed is not sent at all.
    if (a.is_new) {
      if (a.removed) continue;
      AccountChange c;
      c.record = a.now;
      c.fields = ~uint32_t{0};
      c.flag_mask = ~uint32_t{0};
      c.page_mask = (1u << kPageSlots) - 1;
      c.email_enabled = a.email.enabled;
      c.email_text = a.email.text;
      set.accounts.push_back(std::move(c));
      continue;
    }
    AccountChange c;
    c.original_id = a.original_id;
    // A removed existing account is sent with only its original ID and the removal flag.
    if (a.removed) {
      c.removed = true;
      set.accounts.push_back(std::move(c));
      continue;
    }
    c.record = a.now;
    c.fields = ChangedFields(a.original, a.now);
    // XOR gives the flag bits that flipped in either direction.
    c.flag_mask = a.original.flags ^ a.now.flags;
    c.page_mask = ChangedPages(a.original, a.now);
    if (a.email != a.email_original) {
      c.fields |= kFieldEmail;
      c.email_enabled = a.email.enabled;
      c.email_text = a.email.text;
    }
    c.profiles = a.edited_profiles;
    // ChangedFields has no ID bit, so a rename is checked separately to keep an account that was
    // only renamed in the set.
    const bool renamed = platform::text::FieldView(a.now.id) != a.original_id;
    // Accounts with nothing changed are left out.
    if (c.fields == 0 && c.flag_mask == 0 && c.page_mask == 0 && c.profiles.empty() && !renamed) continue;
    set.accounts.push_back(std::move(c));
  }
  set.lists = list_ops_;
  // The case option and auto login are included only when they differ from the snapshot.
  if (case_sensitive_ != snapshot_.case_sensitive) set.case_sensitive = case_sensitive_;
  const AutoLoginChange& was = snapshot_.auto_login;
  if (auto_login_.enabled != was.enabled || auto_login_.id != was.id || auto_login_.password != was.password) {
    set.auto_login = auto_login_;
  }
  return set;
}

}  // namespace kex::keyledger::dialogs
