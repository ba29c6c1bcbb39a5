// What the account setup window works on and with: the copy of the store it
// opens with, the backend that answers what only the library knows (the
// registry probe, the profiles loaded in the background, the commit), and
// the questions a command asks the user half-way.
//
// Thread-safety: the snapshot is a plain value; a SetupBackend is called
// from the window's thread only (its own loader thread is its business).
#pragma once

#include <array>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "keyledger/dialogs/dialog_text.h"
#include "keyledger/store/account_changes.h"
#include "keyledger/store/expiry.h"
#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "platform/clock.h"

namespace kex::keyledger::dialogs {

struct EmailState {
  bool enabled = false;
  std::string text;  // at most kEmailTextLimit - 1 bytes
  friend bool operator==(const EmailState&, const EmailState&) = default;
};

// The store as the window opens with it.
struct SetupSnapshot {
  std::vector<AccountRecord> records;         // record 0 (Guest) first, in stored order
  std::map<std::string, EmailState> emails;   // by upper-case ID
  std::vector<DvrEntry> dvrs;
  std::vector<DvrGroup> groups;
  // Levels 1, 3, 7, 15: defaults and limits of each page, the built-in pages
  // restored (on this copy only).
  std::array<LevelTemplate, 4> levels{};
  bool case_sensitive = false;
  bool allow_removing = false;    // the uninstall permission when the window opens
  bool directory_mode = false;    // accounts come from a directory: no add, remove or password change
  AutoLoginChange auto_login;
  std::string logged_in_id;       // the store's current user ("" when none)
  std::string logged_in_password;
  platform::SystemTime now{};     // when the window opened; `today` is its date
  CalendarDate today{2000, 1, 1};
};

struct CommitOutcome {
  bool ok = false;
  std::optional<DialogMessage> refusal;  // shown; the window stays open
  std::string select_id;                 // the account the refusal is about ("" none)
};

class SetupBackend {
 public:
  virtual ~SetupBackend() = default;
  // A fresh probe: may the stored copy be written now?
  virtual bool RegistryWritable() = 0;
  // The DVR privilege profiles of an account (by upper-case ID) once the
  // background loader has them; nullptr before. Never blocks.
  virtual const ProfileMap* LoadedProfiles(const std::string& key) = 0;
  // True once every account's profiles are loaded (or the loader stopped).
  virtual bool ProfilesComplete() = 0;
  // Blocks until the loader has every account's profiles.
  virtual void WaitForProfiles() = 0;
  // Writes the changes in one step; `allow_removing` only when it changed.
  virtual CommitOutcome Commit(const AccountChangeSet& changes, std::optional<bool> allow_removing) = 0;
};

// What the New Account dialog hands back after its own checks passed.
struct NewAccountInput {
  std::string id;
  std::string password;
  std::string hint;
  uint16_t level = kLevelUser;
  uint16_t dvr_mode = kDvrModeAll;
  int32_t dvr_number = 0;
};

// What the Change Password dialog hands back after its own checks passed.
struct PasswordChangeInput {
  std::string id;
  std::string old_password;
  std::string new_password;
  std::string hint;
  bool change_password = false;
  bool change_hint = false;
};

// The privilege sheet as the window sees it: loaded with the sets of the
// account (or DVR profile) shown, read back when the window saves them.
class SetsEditor {
 public:
  virtual ~SetsEditor() = default;
  // `editable` false shows the sets without letting them change.
  virtual void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate& level, bool editable) = 0;
  // Writes what the sheet shows into `sets` (the pages it has; the rest stays).
  virtual void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const = 0;
  // The refusal of the page shown (it cannot be left), or nullopt.
  virtual std::optional<DialogMessage> Leave() = 0;
  // Shows nothing (a level group is selected).
  virtual void Clear() = 0;
};

class NewAccountModel;
class ValidGroupListModel;

// The dialogs and questions a command of the window needs. The view answers
// with real dialogs; tests script the answers.
class SetupQuestions {
 public:
  virtual ~SetupQuestions() = default;
  // An OK/Cancel or Yes/No question; true for OK or Yes.
  virtual bool Confirm(const DialogMessage& message) = 0;
  // A message with an OK button.
  virtual void Tell(const DialogMessage& message) = 0;
  // The re-check dialog for a locked account: the text typed, nullopt on Cancel.
  virtual std::optional<std::string> RecheckPassword(const std::string& id) = 0;
  // The New Account dialog on `model` (its OK runs model.Ok()); nullopt on Cancel.
  virtual std::optional<NewAccountInput> RunNewAccount(NewAccountModel& model) = 0;
  // The Change Password dialog for `id`; nullopt on Cancel.
  virtual std::optional<PasswordChangeInput> RunChangePassword(const std::string& id, bool case_sensitive) = 0;
  // The Find dialog: the ID typed, nullopt on Cancel.
  virtual std::optional<std::string> RunFind() = 0;
  // The Valid Group List on `model`; true on OK.
  virtual bool RunValidGroupList(ValidGroupListModel& model) = 0;
};

}  // namespace kex::keyledger::dialogs
