// The First Execution dialog's rules: the first Supervisor's ID (trimmed),
// password and confirmation, hint, e-mail address list and the two start-up
// options; the checks that keep the dialog open, in their order.
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <optional>
#include <string>

#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs {

class FirstRunModel {
 public:
  // `allow_removing`: the uninstall box's first state.
  FirstRunModel(bool allow_removing, TextLookup text);

  // Fields; setting one clips it to its limit. Editing the ID marks it for
  // trimming, done when the ID field loses the focus (IdLeft) or at OK.
  void IdEdited(std::string_view text);
  // Trims a marked ID (trailing, then leading spaces). Returns the caret
  // position for the view: the number of leading spaces removed.
  std::optional<std::size_t> IdLeft();
  void set_password(std::string_view text) { password_ = Clip(text, kPasswordLimit); }
  void set_confirmation(std::string_view text) { confirmation_ = Clip(text, kPasswordLimit); }
  void set_hint(std::string_view text) { hint_ = Clip(text, kHintLimit); }
  void set_email(std::string_view text) { email_ = Clip(text, kEmailTextLimit); }
  void set_auto_login(bool on) { auto_login_ = on; }
  void set_allow_removing(bool on) { allow_removing_ = on; }

  const std::string& id() const { return id_; }
  const std::string& password() const { return password_; }
  const std::string& confirmation() const { return confirmation_; }
  const std::string& hint() const { return hint_; }
  const std::string& email() const { return email_; }
  bool auto_login() const { return auto_login_; }
  bool allow_removing() const { return allow_removing_; }

  // The checks of OK and of the test mail, in order: empty ID; "guest" in
  // any letter case; a confirmation that differs from the password other
  // than in letter case. The first failure's message, or nullopt.
  std::optional<DialogMessage> Check();
  // OK: Check(), then, with no e-mail address, the question whether to edit
  // the list (Yes opens the list editor; either answer closes with OK).
  struct OkStep {
    std::optional<DialogMessage> refusal;       // shown; the dialog stays
    std::optional<DialogMessage> email_question;  // asked before closing
  };
  OkStep Ok();

  std::string Caption() const;

 private:
  DialogMessage Refusal(const char* key, const char* fallback) const;

  TextLookup text_;
  std::string id_;
  bool id_edited_ = false;
  std::string password_;
  std::string confirmation_;
  std::string hint_;
  std::string email_;
  bool auto_login_ = false;
  bool allow_removing_;
};

// Trailing, then leading spaces removed; `*leading` the number of leading
// spaces.
std::string TrimId(std::string_view id, std::size_t* leading);

}  // namespace kex::keyledger::dialogs
