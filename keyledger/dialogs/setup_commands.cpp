// The commands of the account setup window: New, Find, Remove, Change
// Password, applying settings to other accounts and DVR profiles, and the
// context menus.
#include <algorithm>

#include "keyledger/dialogs/new_account_model.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/store/block_access.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {

namespace {

// The flags Apply copies; every other flag of the target is kept.
constexpr uint32_t kAppliedFlags = kFlagMustChange | kFlagInactivityLimit | kFlagValidUntil | kFlagMayNotChange;
// Written into format_marker of each new record.
constexpr uint16_t kRecordFormat = 3;

}  // namespace

int PasswordSetupSession::CountAccounts() const {
  int n = 0;
  // Starts at 1, so index 0 never counts, and removed accounts are skipped as well.
  for (std::size_t i = 1; i < accounts_.size(); ++i) n += accounts_[i].removed ? 0 : 1;
  return n;
}

int PasswordSetupSession::CountSupervisors() const {
  int n = 0;
  // Unlike CountAccounts, this count includes index 0.
  for (const WorkingAccount& a : accounts_) n += (!a.removed && a.now.level >= kLevelSupervisor) ? 1 : 0;
  return n;
}

bool PasswordSetupSession::CanAdd() const { return !snapshot_.directory_mode; }

bool PasswordSetupSession::CanRemove() const {
  // Index 0 and any account for which IsOwn holds can never be removed.
  if (snapshot_.directory_mode || selected_.kind != NodeKind::kAccount || selected_.account <= 0) return false;
  const int i = selected_.account;
  if (IsOwn(i)) return false;
  // The last remaining account at supervisor level or above cannot be removed, so at least one
  // always stays.
  return !(accounts_[static_cast<std::size_t>(i)].now.level >= kLevelSupervisor && CountSupervisors() <= 1);
}

bool PasswordSetupSession::CanChangePassword() const {
  return !snapshot_.directory_mode && selected_.kind == NodeKind::kAccount && selected_.account > 0;
}

AccountRecord PasswordSetupSession::NewRecord(const NewAccountInput& in) const {
  AccountRecord r{};
  platform::text::CopyToField(r.id, in.id);
  platform::text::CopyToField(r.password, in.password);
  platform::text::CopyToField(r.hint, in.hint);
  r.level = in.level;
  r.dvr_mode = in.dvr_mode;
  // The number is cleared when the mode is kDvrModeAll.
  r.dvr_number = in.dvr_mode == kDvrModeAll ? 0 : in.dvr_number;
  r.first_date = snapshot_.now;
  r.second_date = snapshot_.now;
  r.format_marker = kRecordFormat;
  r.last_use.year = 0xFFFF;
  // Each page slot starts from the defaults of the level template LevelOf picks for the record.
  const LevelTemplate& level = LevelOf(r);
  for (int p = 0; p < kPageSlots; ++p) r.pages[p] = level.pages[p].defaults;
  return r;
}

SetupStep PasswordSetupSession::New(SetupQuestions& questions) {
  if (!CanAdd()) return {};
  if (CountAccounts() >= kMaxSetupAccounts) {
    DialogMessage m = Message("IDS_PWNEW_ERR_MAX", "No more than %d accounts can be added.");
    // The %d in the message is replaced by the limit; a translation without %d is shown as it is.
    if (auto at = m.text.find("%d"); at != std::string::npos) m.text.replace(at, 2, std::to_string(kMaxSetupAccounts));
    questions.Tell(m);
    return SetupStep{false, {}};
  }
  // The shown account is saved first, and if that fails its step is passed on.
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  const int group = selected_.group;
  // Group 2 preselects power user, group 3 supervisor, and any other group user.
  const uint16_t preselect = group == 2 ? kLevelPowerUser : group == 3 ? kLevelSupervisor : kLevelUser;
  std::optional<NewAccountInput> typed;
  for (;;) {
    // The dialog is rebuilt on each pass with the previous input, so a rejected ID comes back for
    // correction instead of a blank form.
    NewAccountModel model(preselect, case_sensitive_, text_, typed);
    typed = questions.RunNewAccount(model);
    if (!typed) return {};
    // Guest and any ID that FindId finds are refused under the current case option, and the dialog
    // runs again.
    if (SameId(typed->id, "Guest", case_sensitive_) || FindId(typed->id, -1) >= 0) {
      questions.Tell(Message("IDS_PASS_NEW_ID_USED", "This ID is used already. Please choose another one."));
      continue;
    }
    break;
  }
  WorkingAccount a;
  a.is_new = true;
  a.now = NewRecord(*typed);
  a.original = a.now;
  const int index = account_count();
  accounts_.push_back(std::move(a));
  // The account is appended to accounts_ and added to its group's member list under index.
  members_[GroupOf(accounts_.back().now)].push_back(index);
  // Bumped here and in Remove when the members of the tree change.
  ++tree_version_;
  Show(NodeOf(index));
  return SetupStep{true, {}};
}

SetupStep PasswordSetupSession::Find(SetupQuestions& questions) {
  std::optional<std::string> typed = questions.RunFind();
  if (!typed) return {};
  // Guest selects index 0. For any other ID FindId's result is used, and a negative result means
  // no match.
  int found = SameId(*typed, "Guest", case_sensitive_) ? 0 : FindId(*typed, 0);
  if (found < 0) {
    questions.Tell(Message("IDS_PWFIND_ERR_NOFIND", "No account has this ID."));
    return {};
  }
  return Select(NodeOf(found));
}

SetupStep PasswordSetupSession::Remove(SetupQuestions& questions) {
  if (!CanRemove()) return {};
  const int index = selected_.account;
  // Recheck must pass before the user is asked to confirm.
  if (!Recheck(index, questions)) return {};
  if (!questions.Confirm(Message("IDS_PWSET_REMOVE_RECHECK", "Remove this account?", MessageKind::kWarning,
                                 MessageButtons::kOkCancel))) {
    return {};
  }
  WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  // The account stays in accounts_ marked removed, so other indices don't shift and Changes can
  // report the removal.
  a.removed = true;
  // An auto login that names this account is cleared.
  if (auto_login_.enabled && SameId(keyledger::IdOf(a.now), auto_login_.id, case_sensitive_)) {
    auto_login_ = AutoLoginChange{};
  }
  const int group = GroupOf(a.now);
  auto& list = members_[group];
  list.erase(std::remove(list.begin(), list.end(), index), list.end());
  ++tree_version_;
  // Selection moves to the level node of the group the account was in.
  Show(SetupNode{NodeKind::kLevel, group, -1, {}});
  return SetupStep{true, {}};
}

SetupStep PasswordSetupSession::ChangePassword(SetupQuestions& questions) {
  if (!CanChangePassword()) return {};
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  const int index = selected_.account;
  if (!Recheck(index, questions)) return {};
  WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  const std::string id(keyledger::IdOf(a.now));
  std::optional<PasswordChangeInput> in = questions.RunChangePassword(id, case_sensitive_);
  if (!in) return {};
  // Both the ID and the old password are compared with SameId under the current case option.
  const bool accepted = SameId(in->id, id, case_sensitive_) &&
                        SameId(in->old_password, platform::text::FieldView(a.now.password), case_sensitive_);
  if (!accepted) {
    questions.Tell(Message("IDS_X8050_PW_CHANGE_FALSE", "The password was not changed."));
    return SetupStep{false, {}};
  }
  if (in->change_password) {
    platform::text::CopyToField(a.now.password, in->new_password);
    // The flag is set only when a new password is stored, and an auto login for this ID gets the
    // new password as well.
    a.now.flags |= kFlagPasswordChanged;
    if (auto_login_.enabled && SameId(id, auto_login_.id, case_sensitive_)) auto_login_.password = in->new_password;
  }
  // The hint can change without the password changing.
  if (in->change_hint) platform::text::CopyToField(a.now.hint, in->hint);
  questions.Tell(Message("IDS_X8050_PW_CHANGE_OK2", "The password was changed.", MessageKind::kInformation));
  Show(selected_);
  return SetupStep{true, {}};
}

void PasswordSetupSession::Apply(const WorkingAccount& from, WorkingAccount& to) {
  // Only pages, the applied flags, inactivity days, valid-until and expiry are written; the
  // target's ID, password, level and DVR restriction stay as they are.
  std::copy(std::begin(from.now.pages), std::end(from.now.pages), to.now.pages);
  to.now.flags = (to.now.flags & ~kAppliedFlags) | (from.now.flags & kAppliedFlags);
  to.now.inactivity_days = from.now.inactivity_days;
  to.now.valid_until = from.now.valid_until;
  SetExpiryDays(to.now, ExpiryDaysOf(from.now));
}

SetupStep PasswordSetupSession::ApplyToGroup(SetupQuestions& questions) {
  if (selected_.kind != NodeKind::kAccount) return {};
  return ApplyTo(-1, questions);
}

// `target` -1: every other account of the group.
SetupStep PasswordSetupSession::ApplyTo(int target, SetupQuestions& questions) {
  if (selected_.kind != NodeKind::kAccount || selected_.account <= 0) return {};
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  const int source = selected_.account;
  const WorkingAccount& from = accounts_[static_cast<std::size_t>(source)];
  std::vector<int> targets;
  // Targets come from the source's group, never the source itself or index 0, and a target of -1
  // takes them all.
  for (int i : members_[GroupOf(from.now)]) {
    if (i != source && i > 0 && (target < 0 || i == target)) targets.push_back(i);
  }
  if (targets.empty()) return {};
  // If any target's DVR mode or number differs from the source, a Yes/No warning comes before
  // anything is applied.
  const bool mismatch = std::any_of(targets.begin(), targets.end(), [&](int i) {
    const AccountRecord& r = accounts_[static_cast<std::size_t>(i)].now;
    return r.dvr_mode != from.now.dvr_mode || r.dvr_number != from.now.dvr_number;
  });
  if (mismatch) {
    DialogMessage m;
    m.text = TextOr(text_, "ApplyPrivilegeNotMatch",
                    "The clients previously assigned with the account do not match the clients to be assigned. Some "
                    "clients will not be assigned with the new account privilege. Would you like to continue anyway?");
    m.title = TextOr(text_, "IDS_PASS_NEW_MSG_TITTLE", "Warning");
    m.kind = MessageKind::kWarning;
    m.buttons = MessageButtons::kYesNo;
    if (!questions.Confirm(m)) return {};
  }
  for (int i : targets) Apply(accounts_[static_cast<std::size_t>(source)], accounts_[static_cast<std::size_t>(i)]);
  return SetupStep{true, {}};
}

SetupStep PasswordSetupSession::ApplyToOtherDvrs(SetupQuestions& questions) {
  if (selected_.kind != NodeKind::kProfile) return {};
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  const int index = selected_.account;
  const std::vector<std::string> names = ProfileNames(index);
  // With fewer than two profiles there is no other DVR to apply to.
  if (names.size() < 2) return {};
  if (!questions.Confirm(Message("ID_PWSET_APPLY_TIP", "Click Yes to apply all", MessageKind::kQuestion,
                                 MessageButtons::kYesNo))) {
    return {};
  }
  // The table is read after SaveShown, so panel edits are included, and it is stored in
  // edited_profiles under each other name.
  const ProfileTable table = ProfileOf(index, selected_.profile);
  WorkingAccount& a = accounts_[static_cast<std::size_t>(index)];
  for (const std::string& name : names) {
    if (name != selected_.profile) a.edited_profiles[name] = table;
  }
  return SetupStep{true, {}};
}

void PasswordSetupSession::CopyProfile() {
  // Nothing is copied if saving the shown panel fails.
  if (selected_.kind != NodeKind::kProfile || !SaveShown().done) return;
  copied_profile_ = ProfileOf(selected_.account, selected_.profile);
}

SetupStep PasswordSetupSession::PasteProfile(SetupQuestions& questions) {
  // Needs a profile node and an earlier CopyProfile.
  if (selected_.kind != NodeKind::kProfile || !copied_profile_) return {};
  if (!questions.Confirm(Message("ReplceTip", "Are you sure to replace it?", MessageKind::kQuestion,
                                 MessageButtons::kYesNo))) {
    return {};
  }
  accounts_[static_cast<std::size_t>(selected_.account)].edited_profiles[selected_.profile] = *copied_profile_;
  Show(selected_);
  return SetupStep{true, {}};
}

SetupMenu PasswordSetupSession::Menu(const std::optional<SetupNode>& at) const {
  SetupMenu m;
  // A click on empty space gets the account commands, except in directory mode, where the menu
  // stays empty.
  if (!at) {
    if (snapshot_.directory_mode) return m;
    m.kind = SetupMenu::Kind::kEmptySpace;
    m.add = CanAdd();
    m.find = true;
    m.remove = CanRemove();
    m.change_password = CanChangePassword();
    return m;
  }
  switch (at->kind) {
    case NodeKind::kLevel:
      if (snapshot_.directory_mode) return m;
      m.kind = SetupMenu::Kind::kLevel;
      m.add = CanAdd();
      m.find = true;
      return m;
    case NodeKind::kAccount: {
      // The account menu carries the account commands too (greyed in
      // directory mode); Remove and Change Password act on the selection.
      m.kind = SetupMenu::Kind::kAccount;
      m.add = CanAdd();
      m.find = true;
      // Remove and Change Password apply only when the clicked account is the selected node.
      const bool selected = *at == selected_;
      m.remove = selected && CanRemove();
      m.change_password = selected && CanChangePassword();
      // Index 0 gets no apply-to entries.
      if (at->account <= 0) return m;
      for (int i : members_[at->group]) {
        // One entry, with its ID, for each other account in the group, excluding index 0.
        if (i != at->account && i > 0) m.apply_to.emplace_back(i, std::string(IdOf(i)));
      }
      m.apply_to_group = !m.apply_to.empty();
      return m;
    }
    case NodeKind::kProfile:
      m.kind = SetupMenu::Kind::kProfile;
      // Apply to DVRs needs at least two profiles, and paste needs a copied profile.
      m.apply_to_dvrs = ProfileNames(at->account).size() > 1;
      m.copy = true;
      m.paste = copied_profile_.has_value();
      return m;
  }
  return m;
}

}  // namespace kex::keyledger::dialogs
