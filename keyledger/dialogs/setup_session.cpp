// The tree, the selection and the fields of the account shown.
#include <algorithm>
#include <charconv>
#include <cstring>

#include "keyledger/dialogs/first_run_model.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {

namespace {

// A count of zero or less shows an empty box rather than "0".
std::string DaysText(int days) { return days > 0 ? std::to_string(days) : std::string(); }

// 1..9999, or nullopt.
std::optional<int> ParseDays(std::string_view text) {
  // from_chars must consume the whole text, so "12a", " 12" and "" all fail. "0" parses but fails
  // the range check.
  int value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size() || value < 1 || value > kMaxSetupDays) return std::nullopt;
  return value;
}

// Today counts as expired when it equals the stored date. Without the flag the date is ignored.
bool PastValidUntil(const AccountRecord& r, const CalendarDate& today) {
  return (r.flags & kFlagValidUntil) != 0 && today >= ToCalendarDate(r.valid_until);
}

Date3 ToDate3(const CalendarDate& d) {
  return Date3{static_cast<uint16_t>(d.year), static_cast<uint16_t>(d.month), static_cast<uint16_t>(d.day)};
}

}  // namespace

// Copies the session-wide settings out of the snapshot, then gives each record a working account
// holding an untouched `original` and an editable `now`. members_ lists account indexes per group
// in stored order.
PasswordSetupSession::PasswordSetupSession(SetupSnapshot snapshot, SetupBackend& backend, SetsEditor& sheet,
                                           TextLookup text)
    : snapshot_(std::move(snapshot)),
      backend_(backend),
      sheet_(sheet),
      text_(std::move(text)),
      case_sensitive_(snapshot_.case_sensitive),
      allow_removing_(snapshot_.allow_removing),
      auto_login_(snapshot_.auto_login),
      logged_in_id_(snapshot_.logged_in_id),
      dvrs_(snapshot_.dvrs),
      groups_(snapshot_.groups) {
  accounts_.reserve(snapshot_.records.size());
  for (const AccountRecord& r : snapshot_.records) {
    WorkingAccount a;
    a.original_id = std::string(keyledger::IdOf(r));
    a.original = r;
    a.now = r;
    // Accounts without an e-mail entry keep a default EmailState.
    if (auto it = snapshot_.emails.find(ProfileKey(a.original_id)); it != snapshot_.emails.end()) {
      a.email_original = it->second;
      a.email = it->second;
    }
    // The index is taken before push_back, so it equals the account's position in accounts_.
    const int index = static_cast<int>(accounts_.size());
    members_[GroupOf(r)].push_back(index);
    accounts_.push_back(std::move(a));
  }
  // From here on the records live only in accounts_.
  snapshot_.records.clear();
  snapshot_.records.shrink_to_fit();
  // The first account (after Guest) is shown at the start.
  for (int g = 1; g < kGroups; ++g) {
    if (!members_[g].empty()) {
      Show(SetupNode{NodeKind::kAccount, g, members_[g].front(), {}});
      return;
    }
  }
  Show(SetupNode{});
}

// Checks from the highest level down. Anything below kLevelUser lands in group 0, and the result
// indexes both members_ and snapshot_.levels.
int PasswordSetupSession::GroupOf(const AccountRecord& r) const {
  if (r.level >= kLevelSupervisor) return 3;
  if (r.level >= kLevelPowerUser) return 2;
  if (r.level >= kLevelUser) return 1;
  return 0;
}

const LevelTemplate& PasswordSetupSession::LevelOf(const AccountRecord& r) const {
  return snapshot_.levels[static_cast<std::size_t>(GroupOf(r))];
}

// Out-of-range groups give "" instead of indexing past the tables.
std::string PasswordSetupSession::GroupText(int group) const {
  static constexpr const char* kKeys[] = {"IDS_PWSET_G_GUEST", "IDS_PWSET_G_USER", "IDS_PWSET_G_PWUSER",
                                          "IDS_PWSET_G_SUPERVISOR"};
  static constexpr const char* kEnglish[] = {"Guest", "User", "PowerUser", "Supervisor"};
  if (group < 0 || group >= kGroups) return {};
  return TextOr(text_, kKeys[group], kEnglish[group]);
}

// Gives the current, possibly renamed ID, not original_id.
std::string_view PasswordSetupSession::IdOf(int index) const {
  return keyledger::IdOf(accounts_[static_cast<std::size_t>(index)].now);
}

SetupNode PasswordSetupSession::NodeOf(int index) const {
  return SetupNode{NodeKind::kAccount, GroupOf(accounts_[static_cast<std::size_t>(index)].now), index, {}};
}

// New accounts have no stored profiles. The key uses original_id, so a renamed account still finds
// its loaded ones. Names sort shorter first, so "DVR2" comes before "DVR10". While the loader has
// not reached the account, the list is empty.
std::vector<std::string> PasswordSetupSession::ProfileNames(int index) const {
  const WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  std::vector<std::string> names;
  if (a.is_new) return names;
  if (const ProfileMap* map = backend_.LoadedProfiles(ProfileKey(a.original_id))) {
    for (const auto& [name, table] : *map) names.push_back(name);
  }
  std::sort(names.begin(), names.end(), [](const std::string& x, const std::string& y) {
    return x.size() != y.size() ? x.size() < y.size() : x < y;
  });
  return names;
}

// An edit made in this session wins over the loaded copy. An unknown name gives an empty table.
ProfileTable PasswordSetupSession::ProfileOf(int index, const std::string& name) const {
  const WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  if (auto it = a.edited_profiles.find(name); it != a.edited_profiles.end()) return it->second;
  if (const ProfileMap* map = backend_.LoadedProfiles(ProfileKey(a.original_id))) {
    if (auto it = map->find(name); it != map->end()) return it->second;
  }
  return ProfileTable{};
}

bool PasswordSetupSession::IsOwn(int index) const {
  return !logged_in_id_.empty() && SameId(IdOf(index), logged_in_id_, case_sensitive_);
}

// Locked means a supervisor-level stored account that has not been rechecked in this session and
// is not the logged-in user's own. Index -1 (nothing shown) is never locked.
bool PasswordSetupSession::Locked(int index) const {
  if (index < 0) return false;
  const WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  return a.now.level >= kLevelSupervisor && !a.is_new && !a.unlocked && !IsOwn(index);
}

// Index 0 (Guest) and -1 (a level node) keep the ID fixed.
bool PasswordSetupSession::IdEditable() const { return shown_ > 0; }

DialogMessage PasswordSetupSession::Message(std::string_view key, std::string_view fallback, MessageKind kind,
                                            MessageButtons buttons) const {
  DialogMessage m;
  m.text = TextOr(text_, key, fallback);
  m.title = TextOr(text_, "IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
  m.kind = kind;
  m.buttons = buttons;
  return m;
}

// `except` lets the account being renamed keep its own ID. Removed accounts do not block reuse of
// their ID.
int PasswordSetupSession::FindId(std::string_view id, int except) const {
  for (int i = 0; i < account_count(); ++i) {
    if (i == except || accounts_[static_cast<std::size_t>(i)].removed) continue;
    if (SameId(IdOf(i), id, case_sensitive_)) return i;
  }
  return -1;
}

// ---- showing --------------------------------------------------------------

void PasswordSetupSession::Show(const SetupNode& node) {
  // A level node shows no account, so both field sets are reset and the sheet is emptied.
  selected_ = node;
  shown_ = node.kind == NodeKind::kLevel ? -1 : node.account;
  if (shown_ < 0) {
    shown_fields_ = loaded_fields_ = ShownFields{};
    sheet_.Clear();
    return;
  }
  const WorkingAccount& a = accounts_[static_cast<std::size_t>(shown_)];
  const AccountRecord& r = a.now;
  // loaded_fields_ mirrors the record as it stands and shown_fields_ holds what the form shows.
  // SaveShown writes only the fields that differ between them, so untouched fields never alter the
  // record.
  ShownFields f;
  f.id = std::string(keyledger::IdOf(r));
  f.disabled = r.disabled != 0;
  f.expire = (r.flags & kFlagValidUntil) != 0;
  f.expire_days = f.expire ? DaysText(ExpiryDaysOf(r)) : std::string();
  f.force_change = (r.flags & kFlagMustChange) != 0;
  f.cannot_change = (r.flags & kFlagMayNotChange) != 0;
  f.inactive = (r.flags & kFlagInactivityLimit) != 0;
  f.inactive_days = f.inactive ? DaysText(r.inactivity_days) : std::string();
  f.ir_remote = (r.list_flags & 1) != 0;
  f.auto_login = auto_login_.enabled && SameId(f.id, auto_login_.id, case_sensitive_);
  f.dvr_mode = r.dvr_mode;
  f.dvr_number = r.dvr_number;
  f.email = a.email.enabled;
  f.email_text = a.email.text;
  loaded_fields_ = f;
  // An account whose validity ran out is shown, and saved, disabled.
  if (PastValidUntil(r, snapshot_.today)) f.disabled = true;
  shown_fields_ = f;
  ReloadSheet();
}

// A profile node loads that profile's table, edited or loaded; any other node loads the account's
// own pages. shown_sets_ keeps this copy so SaveShown can see what the sheet changed. Only
// non-Guest accounts are editable.
void PasswordSetupSession::ReloadSheet() {
  if (shown_ < 0) return;
  const WorkingAccount& a = accounts_[static_cast<std::size_t>(shown_)];
  if (selected_.kind == NodeKind::kProfile) {
    const ProfileTable table = ProfileOf(shown_, selected_.profile);
    std::copy(std::begin(table.pages), std::end(table.pages), shown_sets_);
  } else {
    std::copy(std::begin(a.now.pages), std::end(a.now.pages), shown_sets_);
  }
  sheet_.Load(shown_sets_, LevelOf(a.now), shown_ > 0);
}

std::string PasswordSetupSession::ShownLevelText() const {
  if (shown_ < 0) return {};
  return GroupText(GroupOf(accounts_[static_cast<std::size_t>(shown_)].now));
}

std::size_t PasswordSetupSession::ShownPasswordLength() const {
  if (shown_ < 0) return 0;
  return platform::text::FieldView(accounts_[static_cast<std::size_t>(shown_)].now.password).size();
}

std::size_t PasswordSetupSession::ShownHintLength() const {
  if (shown_ < 0) return 0;
  return keyledger::HintOf(accounts_[static_cast<std::size_t>(shown_)].now).size();
}

// Saving without reshow is enough here, because Show(node) rebuilds everything. On a refusal the
// old node stays selected.
SetupStep PasswordSetupSession::Select(const SetupNode& node) {
  if (node == selected_) return SetupStep{true, {}};
  SetupStep saved = SaveShown(/*reshow=*/false);
  if (!saved.done) return saved;
  Show(node);
  return SetupStep{true, {}};
}

// ---- saving the shown fields -----------------------------------------------

SetupStep PasswordSetupSession::SaveShown(bool reshow) {
  // The sheet's refusal is checked first, so nothing is written while its page cannot be left.
  if (shown_ < 0) return SetupStep{true, {}};
  if (auto refusal = sheet_.Leave()) return SetupStep{false, refusal};
  WorkingAccount& a = accounts_[static_cast<std::size_t>(shown_)];
  AccountRecord& r = a.now;
  ShownFields& f = shown_fields_;
  const ShownFields& was = loaded_fields_;

  // The ID (Guest's stays).
  if (shown_ > 0) {
    // A rejected ID is put back in the form, so the form keeps showing the stored ID.
    const std::string id = TrimId(f.id, nullptr);
    const std::string old(keyledger::IdOf(r));
    if (id != old) {
      std::optional<DialogMessage> refusal;
      if (id.empty()) {
        refusal = Message("IDS_PASS_LG_NOID", "Please enter your ID first.");
      } else if (SameId(id, "Guest", case_sensitive_) || FindId(id, shown_) >= 0) {
        refusal = Message("IDS_PASS_NEW_ID_USED", "This ID is used already. Please choose another one.");
      }
      if (refusal) {
        f.id = old;
        return SetupStep{false, refusal};
      }
      // The logged-in and auto-login IDs follow the rename, so they keep matching this account.
      if (!logged_in_id_.empty() && SameId(old, logged_in_id_, case_sensitive_)) logged_in_id_ = id;
      if (auto_login_.enabled && SameId(old, auto_login_.id, case_sensitive_)) auto_login_.id = id;
      platform::text::CopyToField(r.id, id);
      f.id = id;
      ++tree_version_;
    }
  }
  // The day counts are checked before anything else is written.
  std::optional<int> expire_days;
  // Both counts are parsed before anything is written, so a bad second count leaves the first
  // unapplied. A count is only parsed when its box was newly ticked or its text changed.
  if (f.expire && (f.expire != was.expire || f.expire_days != was.expire_days)) {
    expire_days = ParseDays(f.expire_days);
    if (!expire_days) {
      f.expire_days = was.expire_days;
      return SetupStep{false, Message("IDS_X8050_PWNEW_ERR_EXPIREDAY", "The number of days must be 1 to 9999.")};
    }
  }
  std::optional<int> inactive_days;
  if (f.inactive && (f.inactive != was.inactive || f.inactive_days != was.inactive_days)) {
    inactive_days = ParseDays(f.inactive_days);
    if (!inactive_days) {
      f.inactive_days = was.inactive_days;
      return SetupStep{false, Message("IDS_X8050_PWNEW_ERR_NOUSEDAY", "The number of days must be 1 to 9999.")};
    }
  }
  if (expire_days) {
    SetExpiryDays(r, static_cast<uint16_t>(*expire_days));
    // The end date is counted from the day the window opened, e.g. 30 days gives that date plus
    // 30.
    r.valid_until = ToDate3(AddDays(snapshot_.today, *expire_days));
    r.flags |= kFlagValidUntil;
  } else if (!f.expire && was.expire) {
    r.flags &= ~kFlagValidUntil;
    SetExpiryDays(r, 0);
  }
  if (inactive_days) {
    r.inactivity_days = static_cast<uint16_t>(*inactive_days);
    r.flags |= kFlagInactivityLimit;
    // On a never-used record (year 0xFFFF, as in new records), the inactivity count starts today.
    if (r.last_use.year == 0xFFFF) r.last_use = ToDate3(snapshot_.today);
  } else if (!f.inactive && was.inactive) {
    r.flags &= ~kFlagInactivityLimit;
  }
  if (f.cannot_change != was.cannot_change) {
    if (f.cannot_change) r.flags |= kFlagMayNotChange;
    else r.flags &= ~kFlagMayNotChange;
  }
  if (f.force_change != was.force_change) {
    // Forcing a change also clears kFlagPasswordChanged, so the next login must change the
    // password again.
    if (f.force_change) r.flags = (r.flags | kFlagMustChange) & ~kFlagPasswordChanged;
    else r.flags &= ~kFlagMustChange;
  }
  // Bit 0 of list_flags holds the IR remote setting; the other bits are kept.
  if (f.ir_remote != was.ir_remote) r.list_flags = f.ir_remote ? (r.list_flags | 1) : (r.list_flags & ~1);
  if (f.disabled != was.disabled) r.disabled = f.disabled ? 1 : 0;
  if (f.dvr_mode != was.dvr_mode || f.dvr_number != was.dvr_number) {
    r.dvr_mode = f.dvr_mode;
    r.dvr_number = f.dvr_number;
  }
  if (f.email != was.email || f.email_text != was.email_text) {
    a.email.enabled = f.email;
    a.email.text = Clip(f.email_text, kEmailTextLimit - 1);
  }
  // The privilege sets, of the account or of the DVR profile shown.
  if (shown_ > 0) {
    // Guest's sheet is never read back. `sets` starts as a copy of shown_sets_ because ReadInto
    // fills only the pages it has. memcmp then catches any change.
    PrivilegeSet sets[kPageSlots];
    std::copy(std::begin(shown_sets_), std::end(shown_sets_), sets);
    sheet_.ReadInto(sets);
    if (std::memcmp(sets, shown_sets_, sizeof sets) != 0) {
      if (selected_.kind == NodeKind::kProfile) {
        ProfileTable table;
        std::copy(std::begin(sets), std::end(sets), table.pages);
        // Profile edits are kept per profile name and never touch the account's own pages.
        a.edited_profiles[selected_.profile] = table;
      } else {
        std::copy(std::begin(sets), std::end(sets), r.pages);
      }
      std::copy(std::begin(sets), std::end(sets), shown_sets_);
    }
  }
  // What is saved is now what is shown.
  if (reshow) Show(selected_);
  return SetupStep{true, {}};
}

// ---- edits of the check boxes ----------------------------------------------

void PasswordSetupSession::set_id(std::string_view text) {
  if (IdEditable()) shown_fields_.id = Clip(text, kIdLimit);
}

// Asks again after every wrong answer until a match or Cancel. The match uses SameId with the case
// setting, and `unlocked` holds for the rest of the session.
bool PasswordSetupSession::Recheck(int index, SetupQuestions& questions) {
  if (!Locked(index)) return true;
  WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  const std::string id(keyledger::IdOf(a.now));
  const std::string_view password = platform::text::FieldView(a.now.password);
  for (;;) {
    std::optional<std::string> typed = questions.RecheckPassword(id);
    if (!typed) return false;
    if (SameId(*typed, password, case_sensitive_)) {
      a.unlocked = true;
      return true;
    }
  }
}

bool PasswordSetupSession::SetDisabled(bool on, SetupQuestions& questions) {
  // Guest and level nodes cannot be disabled; a locked account needs a recheck first.
  if (shown_ <= 0) return false;
  if (!Recheck(shown_, questions)) return false;
  shown_fields_.disabled = on;
  return true;
}

// Force-change and cannot-change exclude each other: ticking one unticks the other.
void PasswordSetupSession::SetForceChange(bool on) {
  shown_fields_.force_change = on;
  if (on) shown_fields_.cannot_change = false;
}

void PasswordSetupSession::SetCannotChange(bool on) {
  shown_fields_.cannot_change = on;
  if (on) shown_fields_.force_change = false;
}

bool PasswordSetupSession::SetIrRemote(bool on, SetupQuestions& questions) {
  if (shown_ <= 0) return false;
  if (on) {
    const std::string_view password = platform::text::FieldView(accounts_[static_cast<std::size_t>(shown_)].now.password);
    // Judged on the current password: "1234" passes, while "12a4" or "" are refused and the box
    // stays unticked.
    if (password.empty() || password.find_first_not_of("0123456789") != std::string_view::npos) {
      questions.Tell(Message("IDS_PWSET_ERR_NUMBER_ONLY", "The password may hold digits only."));
      shown_fields_.ir_remote = false;
      return false;
    }
  }
  shown_fields_.ir_remote = on;
  return true;
}

void PasswordSetupSession::SetAutoLogin(bool on) {
  if (shown_ <= 0) return;
  shown_fields_.auto_login = on;
  if (on) {
    const AccountRecord& r = accounts_[static_cast<std::size_t>(shown_)].now;
    // Stores the record's current ID and password. Unticking clears the whole auto-login,
    // whichever account it named.
    auto_login_ = AutoLoginChange{true, std::string(keyledger::IdOf(r)), std::string(platform::text::FieldView(r.password))};
  } else {
    auto_login_ = AutoLoginChange{};
  }
}

void PasswordSetupSession::SetRestriction(uint16_t mode, int32_t number) {
  if (shown_ <= 0) return;
  shown_fields_.dvr_mode = mode;
  // All-DVRs mode always stores number 0.
  shown_fields_.dvr_number = mode == kDvrModeAll ? 0 : number;
}

void PasswordSetupSession::SetEmail(bool on, std::string_view text) {
  if (shown_ <= 0) return;
  shown_fields_.email = on;
  shown_fields_.email_text = Clip(text, kEmailTextLimit - 1);
}

std::optional<std::string> PasswordSetupSession::Reveal(bool hint, SetupQuestions& questions) {
  // Guest is allowed here (only -1 is refused). A locked account returns nullopt unless the
  // recheck passes.
  if (shown_ < 0 || !Recheck(shown_, questions)) return std::nullopt;
  const AccountRecord& r = accounts_[static_cast<std::size_t>(shown_)].now;
  return std::string(hint ? keyledger::HintOf(r) : platform::text::FieldView(r.password));
}

}  // namespace kex::keyledger::dialogs
