// AccountLibrary: what the console asks of the account library, as an
// interface so that tests can watch the calls. KeyledgerLibrary is the real
// one, through the library's C interface.
//
// The client directory is mirrored into the library's DVR list with
// DVRClientFt: add 1, remove 2, rename 3, announce 4 then synchronise 5 at
// start-up, offline 7 (backups, command 6, go through the backup module).
//
// Thread-safety: the library serialises its own calls; KeyledgerLibrary may
// be used from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include <keyledger/keyledger.h>

namespace kex::gatekeep::console {

enum ClientFtCommand : int32_t {
  kClientFtAdd = 1,
  kClientFtRemove = 2,
  kClientFtRename = 3,
  kClientFtAnnounce = 4,
  kClientFtSynchronise = 5,
  kClientFtOffline = 7,
};

// The kind a client type is announced as: DVR 1, video server 2, e-map
// server and control center 4; any other type counts as a DVR.
int32_t ClientKind(int client_type);

// What the library holds: an account (or a usable Guest), none, or nothing
// it can tell because its stored copy cannot be read.
enum class AccountsState { kHeld, kNone, kUnreadable };

class AccountLibrary {
 public:
  virtual ~AccountLibrary() = default;
  virtual AccountsState Accounts() = 0;
  bool HasAccounts() { return Accounts() == AccountsState::kHeld; }
  // The number of DVR entries in use (GetDVRClientNum).
  virtual int32_t DvrClientCount() = 0;
  // DVRClientFt with `command`, `kind`, `name` (nullopt: no name) and, for a
  // rename, the new name. Returns the low word of the answer.
  virtual uint16_t ClientFt(int32_t command, int32_t kind, std::optional<std::string_view> name,
                            std::optional<std::string_view> new_name = std::nullopt) = 0;
  // The library's password setup window (ShowPassSetDlg) over the window
  // `parent_window` (0: none): the low word of its answer, 1 when it closed
  // with OK and its changes were saved.
  virtual uint16_t ShowPasswordSetup(uint64_t parent_window) = 0;
  // The library's directory-settings dialog (OpenADSettingDialog): the
  // library's answer, or nullopt when the library has no such dialog.
  virtual std::optional<int> OpenDirectorySettings() { return std::nullopt; }
};

// The account library of this process. REQUIRES: InitialPassword() has run.
class KeyledgerLibrary : public AccountLibrary {
 public:
  // HaveAccount: 0 held, PW_ERROR_NO_ACCOUNT none, anything else unreadable.
  AccountsState Accounts() override;
  int32_t DvrClientCount() override;
  uint16_t ClientFt(int32_t command, int32_t kind, std::optional<std::string_view> name,
                    std::optional<std::string_view> new_name) override;
  uint16_t ShowPasswordSetup(uint64_t parent_window) override;
  // OpenADSettingDialog's answer (KL_WINDOW_OK after a save).
  std::optional<int> OpenDirectorySettings() override;
};

}  // namespace kex::gatekeep::console
