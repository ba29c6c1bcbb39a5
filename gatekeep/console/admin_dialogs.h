// The administrator's dialogs as models: the login dialog with its
// inactivity count-down, and the change-password dialog with its checks.
// The administrator's state itself is AdminSession (admin_session.h).
//
// Thread-safety: thread-compatible; used on the console thread.
#pragma once

#include <string>

#include "gatekeep/console/console_texts.h"
#include "gatekeep/console/console_ui.h"

namespace kex::gatekeep::console {

// Longest password the dialogs take (the stored field holds one more byte).
inline constexpr std::size_t kMaxAdminPasswordLength = 32;

// "Login as Administrator": one password field. The view ticks the dialog
// once a second and reports every change of the field; a dialog left alone
// closes itself as cancelled after about ten seconds.
class AdminLoginDialog : public ConsoleDialog {
 public:
  static constexpr int kIdleTicks = 10;
  static constexpr int kPasswordControl = 1019;

  DialogKind kind() const override { return DialogKind::kAdminLogin; }
  // Always closes: the password is compared by the console afterwards, so a
  // wrong one is recorded and answered there.
  DialogCheck Accept() override { return DialogCheck::Ok(); }

  // The one-second timer: lowers the counter; true when it found the counter
  // at 0 and the dialog must close as cancelled.
  bool Tick();
  // The password field changed: the counter starts again at kIdleTicks.
  void Typed() { counter_ = kIdleTicks; }
  int counter() const { return counter_; }

  std::string password;

 private:
  int counter_ = kIdleTicks;
};

// "Change Administrator Password": old password, new password, confirmation.
class ChangePasswordDialog : public ConsoleDialog {
 public:
  static constexpr int kOldControl = 1020;
  static constexpr int kNewControl = 1021;
  static constexpr int kConfirmControl = 1022;

  // `current` is the administrator password now in force.
  ChangePasswordDialog(std::string current, TextLookup lookup)
      : current_(std::move(current)), lookup_(std::move(lookup)) {}

  DialogKind kind() const override { return DialogKind::kChangePassword; }
  // The old password must equal the current one and the confirmation the new
  // one, both without regard to case; no text may pass 32 bytes.
  DialogCheck Accept() override;

  // Without a password set the old-password field is disabled (its empty
  // text then matches).
  bool old_enabled() const { return !current_.empty(); }

  std::string old_password;
  std::string new_password;
  std::string confirmation;

 private:
  std::string current_;
  TextLookup lookup_;
};

}  // namespace kex::gatekeep::console
