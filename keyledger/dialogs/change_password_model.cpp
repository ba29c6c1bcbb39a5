#include "keyledger/dialogs/change_password_model.h"

#include "keyledger/dialogs/password_strength.h"
#include "platform/text.h"

namespace kex::keyledger::dialogs {

ChangePasswordModel::ChangePasswordModel(ChangePasswordSetup setup, TextLookup text)
    : setup_(std::move(setup)), text_(std::move(text)), id_(Clip(setup_.id, kIdLimit)) {}

void ChangePasswordModel::set_change_hint(bool on) {
  change_hint_ = on;
  if (!on) new_hint_.clear();
}

int ChangePasswordModel::grade() const { return PasswordStrength(id_, new_password_); }

DialogMessage ChangePasswordModel::Refusal(std::string_view key, std::string_view fallback) const {
  DialogMessage m;
  m.text = TextOr(text_, key, fallback);
  m.title = TextOr(text_, "IDS_PW_ERROR_TITLE", "Outpost Surveillance System");
  m.kind = MessageKind::kWarning;
  return m;
}

ChangePasswordModel::OkStep ChangePasswordModel::Ok() const {
  OkStep step;
  if (!change_password_ && !change_hint_) return step;
  if (change_password_) {
    if (id_.empty() || new_password_.empty()) {
      step.refusal = Refusal("NoIDPW", "Please enter the ID and the new password.");
      return step;
    }
    if (!StrongEnough(grade())) {
      step.refusal = Refusal("WeakPassword",
                             "Password need contains at least three combinations (1) uppercase English, (2) "
                             "lowercase English, (3) number, (4) special symbol, and longer than 7 characters.");
      return step;
    }
    const bool same = setup_.case_sensitive ? new_password_ == confirmation_
                                            : platform::text::EqualsIgnoreCase(new_password_, confirmation_);
    if (!same) {
      step.refusal = Refusal("IDS_PASS_NEW_PW", "The password and its confirmation differ.");
      return step;
    }
  } else if (id_.empty()) {
    step.refusal = Refusal("NoIDPW", "Please enter the ID and the new password.");
    return step;
  }
  step.close = true;
  return step;
}

std::string ChangePasswordModel::Caption() const {
  return TextOr(text_, "ID_X8050_PWSET_MENU_CHANGEPW", "Change Password");
}

std::string ChangePasswordModel::RemoteTip() const {
  if (!setup_.remote) return "";
  return setup_.server_online ? "Remote  Authentication Server Online." : "Remote  Authentication Server Offline.";
}

std::string RecheckCaption(const TextLookup& text) {
  return TextOr(text, "IDD_PWSET_RECHECK", "Edit other Supervisor's Password");
}

}  // namespace kex::keyledger::dialogs
