// The Change Password dialog's rules: which boxes may be edited, the
// strength meter's grade, and the checks of OK in their order.
//
// Thread-safety: none; the dialog's thread.
#pragma once

#include <optional>
#include <string>

#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs {

struct ChangePasswordSetup {
  std::string id;              // preset ID (may be empty)
  bool case_sensitive = false; // compare the confirmation exactly
  bool remote = false;         // the server's state is shown (icon 3033)
  bool server_online = false;
};

class ChangePasswordModel {
 public:
  ChangePasswordModel(ChangePasswordSetup setup, TextLookup text);

  void set_id(std::string_view text) { id_ = Clip(text, kIdLimit); }
  void set_current_password(std::string_view text) { current_ = Clip(text, kPasswordLimit); }
  // The meter follows it (grade()).
  void set_new_password(std::string_view text) { new_password_ = Clip(text, kPasswordLimit); }
  void set_confirmation(std::string_view text) { confirmation_ = Clip(text, kPasswordLimit); }
  void set_new_hint(std::string_view text) { if (change_hint_) new_hint_ = Clip(text, kHintLimit); }
  // "New Password " and "New Hint": clearing "New Hint" empties the hint box.
  void set_change_password(bool on) { change_password_ = on; }
  void set_change_hint(bool on);

  const std::string& id() const { return id_; }
  const std::string& current_password() const { return current_; }
  const std::string& new_password() const { return new_password_; }
  const std::string& confirmation() const { return confirmation_; }
  const std::string& new_hint() const { return new_hint_; }
  bool change_password() const { return change_password_; }
  bool change_hint() const { return change_hint_; }

  // What may be edited: the new password, its confirmation, their labels and
  // the meter with "New Password "; the hint box with "New Hint"; OK with
  // either.
  bool password_boxes_enabled() const { return change_password_; }
  bool hint_box_enabled() const { return change_hint_; }
  bool ok_enabled() const { return change_password_ || change_hint_; }
  // The meter's grade (0-3) of the new password against the ID.
  int grade() const;

  // OK's checks in order: nothing ticked (no action); ID or new password
  // empty ("NoIDPW"); a grade below 2 ("WeakPassword"); with "New Password "
  // a confirmation that differs ("IDS_PASS_NEW_PW"). A hint-only change skips
  // the two password checks. The refusal to show, or nullopt: close with OK.
  struct OkStep {
    bool close = false;
    std::optional<DialogMessage> refusal;
  };
  OkStep Ok() const;

  std::string Caption() const;
  // Remote mode shows the server's state: an icon (online or offline) with
  // this tool tip ("" otherwise).
  bool remote() const { return setup_.remote; }
  bool server_online() const { return setup_.server_online; }
  std::string RemoteTip() const;

 private:
  DialogMessage Refusal(std::string_view key, std::string_view fallback) const;

  ChangePasswordSetup setup_;
  TextLookup text_;
  std::string id_;
  std::string current_;
  std::string new_password_;
  std::string confirmation_;
  std::string new_hint_;
  bool change_password_ = false;
  bool change_hint_ = false;
};

// The re-check dialog of a locked account: the typed password is compared by
// the caller; the dialog only gathers it.
std::string RecheckCaption(const TextLookup& text);

}  // namespace kex::keyledger::dialogs
