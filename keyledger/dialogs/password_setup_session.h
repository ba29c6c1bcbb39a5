// PasswordSetupSession: the rules of the account setup window over its
// working copy of the store.
//
// The session copies every account at open and takes every edit of the
// window: the fields of the account shown, new, found, removed and renamed
// accounts, the privilege sets (through the SetsEditor the window shows),
// DVR profiles, the DVR groups, the case option and the uninstall
// permission. Nothing reaches the store before Ok(), which hands the backend
// only what changed (Changes()); closing without Ok() touches nothing.
//
// Browsing changes nothing: a field is written to its working record only
// when it differs from what was shown, so opening the window, looking at
// every account and pressing OK writes no record.
//
// Thread-safety: none; the window's thread. The backend's loader thread is
// reached only through SetupBackend.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::dialogs {

inline constexpr int kMaxSetupAccounts = 20000;  // besides Guest
inline constexpr int kMaxSetupDays = 9999;

enum class NodeKind { kLevel = 1, kAccount = 2, kProfile = 3 };

// A node of the tree: a level group (0-3: Guest, User, PowerUser,
// Supervisor), an account (index into accounts()) or one of its DVR
// profiles (by name).
struct SetupNode {
  NodeKind kind = NodeKind::kLevel;
  int group = 0;
  int account = -1;
  std::string profile;
  friend bool operator==(const SetupNode&, const SetupNode&) = default;
};

struct WorkingAccount {
  std::string original_id;  // "" for an account added in the window
  AccountRecord original{};
  AccountRecord now{};
  EmailState email_original;
  EmailState email;
  bool is_new = false;
  bool removed = false;
  bool unlocked = false;  // its password was typed in the re-check dialog
  std::map<std::string, ProfileTable> edited_profiles;
};

// What the controls of the upper half show for the account selected.
struct ShownFields {
  std::string id;
  bool disabled = false;
  bool expire = false;
  std::string expire_days;
  bool force_change = false;
  bool cannot_change = false;
  bool inactive = false;
  std::string inactive_days;
  bool ir_remote = false;
  bool auto_login = false;
  uint16_t dvr_mode = kDvrModeAll;
  int32_t dvr_number = 0;
  bool email = false;
  std::string email_text;
  friend bool operator==(const ShownFields&, const ShownFields&) = default;
};

// The outcome of a command: false when it was refused or cancelled (the
// message, when there is one, has been shown through the questions or is
// returned for the caller to show).
struct SetupStep {
  bool done = false;
  std::optional<DialogMessage> message;
};

// The commands of the tree's context menu at a node (or on empty space).
// Remove and Change Password act on the selected account: on an account's
// menu they are enabled only when that account is the one selected.
struct SetupMenu {
  enum class Kind { kNone, kEmptySpace, kLevel, kAccount, kProfile };
  Kind kind = Kind::kNone;  // kNone: no menu is shown
  bool add = false, find = false, remove = false, change_password = false;  // enabled states
  bool apply_to_group = false;
  std::vector<std::pair<int, std::string>> apply_to;  // other accounts of the group (index, ID)
  bool apply_to_dvrs = false, copy = false, paste = false;
};

class PasswordSetupSession {
 public:
  // `sheet` and `backend` must outlive the session.
  PasswordSetupSession(SetupSnapshot snapshot, SetupBackend& backend, SetsEditor& sheet, TextLookup text);

  // The tree.
  static constexpr int kGroups = 4;
  std::string GroupText(int group) const;
  const std::vector<int>& Members(int group) const { return members_[group]; }
  const WorkingAccount& account(int index) const { return accounts_[static_cast<std::size_t>(index)]; }
  int account_count() const { return static_cast<int>(accounts_.size()); }
  std::string_view IdOf(int index) const;
  // The DVR profiles shown under an account (those loaded so far), by number.
  std::vector<std::string> ProfileNames(int index) const;
  // True once every account's profiles are loaded (or the loader stopped):
  // ProfileNames() changes no more.
  bool ProfilesComplete() const { return backend_.ProfilesComplete(); }
  // Changes when accounts come or go (the view rebuilds its rows then).
  uint64_t tree_version() const { return tree_version_; }
  // The node the account `index` sits at.
  SetupNode NodeOf(int index) const;

  // Selection. Select saves the shown fields first; a refusal keeps the
  // selection where it was and is returned.
  const SetupNode& selected() const { return selected_; }
  SetupStep Select(const SetupNode& node);
  // The account shown in the upper half (-1: a level group is selected).
  int shown_account() const { return shown_; }
  const ShownFields& shown() const { return shown_fields_; }
  std::string ShownLevelText() const;
  std::size_t ShownPasswordLength() const;
  std::size_t ShownHintLength() const;
  // Whether the shown account's fields may be edited (Guest's ID may not).
  bool IdEditable() const;
  bool Locked(int index) const;

  // Edits of the upper half. Check boxes with a rule return false when the
  // click is undone (the view shows shown() again).
  void set_id(std::string_view text);
  bool SetDisabled(bool on, SetupQuestions& questions);
  void SetExpire(bool on) { shown_fields_.expire = on; }
  void set_expire_days(std::string_view text) { shown_fields_.expire_days = std::string(text.substr(0, 8)); }
  void SetForceChange(bool on);
  void SetCannotChange(bool on);
  void SetInactive(bool on) { shown_fields_.inactive = on; }
  void set_inactive_days(std::string_view text) { shown_fields_.inactive_days = std::string(text.substr(0, 8)); }
  bool SetIrRemote(bool on, SetupQuestions& questions);
  void SetAutoLogin(bool on);
  void SetRestriction(uint16_t mode, int32_t number);
  void SetEmail(bool on, std::string_view text);
  // The "->" buttons: the password or hint in clear, after the re-check of a
  // locked account; nullopt when cancelled or nothing is shown.
  std::optional<std::string> Reveal(bool hint, SetupQuestions& questions);

  bool case_sensitive() const { return case_sensitive_; }
  void SetCaseSensitive(bool on) { case_sensitive_ = on; }
  bool allow_removing() const { return allow_removing_; }
  void SetAllowRemoving(bool on) { allow_removing_ = on; }
  bool directory_mode() const { return snapshot_.directory_mode; }

  // The DVR lists as the window has them now.
  const std::vector<DvrEntry>& dvrs() const { return dvrs_; }
  const std::vector<DvrGroup>& groups() const { return groups_; }

  // Commands.
  bool CanAdd() const;
  bool CanRemove() const;
  bool CanChangePassword() const;
  SetupStep New(SetupQuestions& questions);
  SetupStep Find(SetupQuestions& questions);
  SetupStep Remove(SetupQuestions& questions);
  SetupStep ChangePassword(SetupQuestions& questions);
  SetupStep ApplyToGroup(SetupQuestions& questions);
  SetupStep ApplyTo(int target, SetupQuestions& questions);
  SetupStep ApplyToOtherDvrs(SetupQuestions& questions);
  void CopyProfile();
  bool has_copied_profile() const { return copied_profile_.has_value(); }
  SetupStep PasteProfile(SetupQuestions& questions);
  SetupStep GroupSetting(SetupQuestions& questions);
  SetupMenu Menu(const std::optional<SetupNode>& at) const;

  // OK: the checks in order, then the commit. done: the window closes.
  SetupStep Ok();
  // What OK would write now (the shown fields as last saved).
  AccountChangeSet Changes() const;

 private:
  // Writes the shown fields into the working record; `reshow` shows the
  // account again from it (not needed when another node is shown next).
  SetupStep SaveShown(bool reshow = true);
  void Show(const SetupNode& node);
  void ReloadSheet();
  bool Recheck(int index, SetupQuestions& questions);
  int FindId(std::string_view id, int except) const;
  int GroupOf(const AccountRecord& record) const;
  int CountSupervisors() const;
  int CountAccounts() const;
  bool IsOwn(int index) const;
  std::optional<int> NoValidGroup() const;
  AccountRecord NewRecord(const NewAccountInput& in) const;
  bool RestrictionValid(uint16_t mode, int32_t number) const;
  const LevelTemplate& LevelOf(const AccountRecord& record) const;
  ProfileTable ProfileOf(int index, const std::string& name) const;
  DialogMessage Message(std::string_view key, std::string_view fallback, MessageKind kind = MessageKind::kWarning,
                        MessageButtons buttons = MessageButtons::kOk) const;
  void Apply(const WorkingAccount& from, WorkingAccount& to);

  SetupSnapshot snapshot_;
  SetupBackend& backend_;
  SetsEditor& sheet_;
  TextLookup text_;
  std::vector<WorkingAccount> accounts_;
  std::vector<int> members_[kGroups];
  uint64_t tree_version_ = 0;
  SetupNode selected_;
  int shown_ = -1;
  ShownFields shown_fields_;
  ShownFields loaded_fields_;
  PrivilegeSet shown_sets_[kPageSlots]{};
  bool case_sensitive_;
  bool allow_removing_;
  AutoLoginChange auto_login_;
  std::string logged_in_id_;
  std::vector<DvrEntry> dvrs_;
  std::vector<DvrGroup> groups_;
  std::vector<DvrListOp> list_ops_;
  std::optional<ProfileTable> copied_profile_;
};

}  // namespace kex::keyledger::dialogs
