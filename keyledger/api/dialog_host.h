// DialogHost: everything the account library shows to a user goes through
// this interface, which hands back what the user typed. The library's flows
// (login retries, first run, messages) are built on it; the windows that
// implement it live elsewhere. Tests script it.
//
// When a process has no host (no display), every dialog behaves as if the
// user cancelled and every message is dropped; the trace says why.
//
// Thread-safety: the library calls a host from the thread of the export
// that shows something; a host serves one call at a time.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <keyledger/keyledger.h>

#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::dialogs {
struct DirectorySettingsSnapshot;
class DirectoryBackend;
}  // namespace kex::keyledger::dialogs

namespace kex::keyledger {

enum class MessageIcon { kNone, kInformation, kWarning, kError, kQuestion };

struct MessageRequest {
  std::string text;   // already translated
  std::string title;
  MessageIcon icon = MessageIcon::kNone;
  KL_WINDOW parent = 0;
};

struct LoginRequest {
  std::string title;             // empty: the dialog's own caption
  std::vector<std::string> ids;  // offered in the ID list
  KL_WINDOW parent = 0;
  int option_a = 0;  // count-down seconds
  int option_b = 0;  // idle seconds before the count-down starts again
};

struct LoginInput {
  std::string id;
  std::string password;
};

// One login dialog: the library runs it once per attempt and destroys it
// when the attempts end.
class LoginDialog {
 public:
  virtual ~LoginDialog() = default;
  // What the user typed, or nullopt when the dialog was cancelled.
  virtual std::optional<LoginInput> Run() = 0;
};

struct FirstRunRequest {
  KL_WINDOW parent = 0;
  bool allow_removing = false;  // initial state of the uninstall check box
};

struct FirstRunInput {
  std::string id;
  std::string password;
  std::string hint;
  std::string email;  // address list, at most 2500 bytes
  bool auto_login = false;
  bool allow_removing = false;
};

struct ChangePasswordRequest {
  KL_WINDOW parent = 0;
  std::string id;  // proposed
  int option_a = 0;  // non-zero: remote mode (the server's state is shown)
  int option_b = 0;  // non-zero: the server is online
  bool case_sensitive = false;  // compare the confirmation exactly
};

struct ChangePasswordInput {
  std::string id;
  std::string old_password;
  std::string new_password;  // meaningful when new_password_entered
  std::string hint;          // meaningful when new_hint_entered
  bool new_password_entered = false;
  bool new_hint_entered = false;
};

// The confirmation dialog: another account types its ID and password.
struct ConfirmRequest {
  std::string text;              // shown in the dialog
  std::vector<std::string> ids;  // offered in the ID list
  KL_WINDOW parent = 0;
  int option_a = 0;  // count-down seconds
  int option_b = 0;  // idle seconds
  bool dual = false;  // two confirming accounts
};

// The account setup window: the store as it opens and the backend that
// loads profiles and commits. Both outlive the call.
struct PasswordSetupRequest {
  KL_WINDOW parent = 0;
  dialogs::SetupSnapshot* snapshot = nullptr;  // the host may move it into its session
  dialogs::SetupBackend* backend = nullptr;
};

// The directory settings dialog: the settings as it opens with them and the
// backend that lists the directory's groups, saves and runs a pass. Both
// outlive the call.
struct DirectorySettingsRequest {
  KL_WINDOW parent = 0;  // 0: none (a window of its own)
  dialogs::DirectorySettingsSnapshot* snapshot = nullptr;  // the host may move it into its model
  dialogs::DirectoryBackend* backend = nullptr;
};

// The Valid Group List on its own: copies of the lists, and whether they may
// be changed.
struct ValidGroupListRequest {
  KL_WINDOW parent = 0;
  std::vector<DvrEntry> dvrs;
  std::vector<DvrGroup> groups;
  bool read_only = false;
};

// A dialog or question a host does not offer behaves as cancelled.
class DialogHost {
 public:
  virtual ~DialogHost() = default;
  virtual void ShowMessage(const MessageRequest& request) = 0;
  virtual std::unique_ptr<LoginDialog> CreateLoginDialog(const LoginRequest& request) = 0;
  virtual std::optional<FirstRunInput> RunFirstRun(const FirstRunRequest& request) = 0;
  virtual std::optional<ChangePasswordInput> RunChangePassword(const ChangePasswordRequest& request) = 0;
  // The account setup window; true when it closed with OK (it committed its
  // changes through request.backend before closing).
  virtual bool RunPasswordSetup(const PasswordSetupRequest& request) = 0;
  // The Valid Group List alone: the edits made, in order, when it closed with
  // OK; nullopt on Cancel.
  virtual std::optional<std::vector<DvrListOp>> RunValidGroupList(const ValidGroupListRequest&) { return std::nullopt; }
  // The directory settings dialog; true when it closed with OK after
  // request.backend saved the settings.
  virtual bool RunDirectorySettings(const DirectorySettingsRequest&) { return false; }

  // One confirmation dialog, run once per attempt (like the login dialog).
  virtual std::unique_ptr<LoginDialog> CreateConfirmDialog(const ConfirmRequest&) { return nullptr; }
  // A message window with an OK button that closes by itself after
  // `duration`; false when it could not be shown.
  virtual bool ShowTimedMessage(const MessageRequest& request, std::chrono::milliseconds /*duration*/) {
    ShowMessage(request);
    return true;
  }
  // A Yes/No question; true for Yes.
  virtual bool AskYesNo(const MessageRequest&) { return false; }
  // The token-code dialog (`proof`: a token is being verified): the code
  // typed, or nullopt when cancelled.
  virtual std::optional<std::string> RunTokenCode(KL_WINDOW /*parent*/, bool /*proof*/) { return std::nullopt; }
  // Where to save a token (default name "Token", extension "smt").
  virtual std::optional<std::filesystem::path> ChooseTokenSaveFile(KL_WINDOW /*parent*/) { return std::nullopt; }
  // Which token file to read (a ".smt" file, or a folder holding one).
  virtual std::optional<std::filesystem::path> ChooseTokenFile(KL_WINDOW /*parent*/, const std::string& /*title*/) {
    return std::nullopt;
  }
};

// The host of this process; null when none (the default). Not owned.
DialogHost* CurrentDialogHost();
void SetDialogHost(DialogHost* host);

}  // namespace kex::keyledger

namespace kex::keyledger {

// The host application's e-mail sender (SetEMailCallback); null: none.
KL_EMAIL_CALLBACK CurrentEmailCallback();
void SetEmailCallback(KL_EMAIL_CALLBACK callback);

}  // namespace kex::keyledger
