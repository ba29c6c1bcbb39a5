/*
 * Implements the administrator dialogs' behaviour: the login dialog's one-second idle count-down
 * and the change-password checks, which stop at the first failure and name the control to focus.
 */
#include "gatekeep/console/admin_dialogs.h"

#include "gatekeep/console/dialog_fields.h"
#include "platform/text.h"

namespace kex::gatekeep::console {

namespace text = platform::text;

bool AdminLoginDialog::Tick() {
  // The counter starts at kIdleTicks (10), so ten ticks bring it to 0 and the eleventh tick
  // returns true.
  if (counter_ == 0) return true;
  --counter_;
  return false;
}

DialogCheck ChangePasswordDialog::Accept() {
  // With no current password the old field is disabled, so an empty text is compared with the
  // empty current password.
  const std::string& old = old_enabled() ? old_password : std::string();
  if (!text::EqualsIgnoreCase(old, current_)) {
    return DialogCheck::Fail(Text(lookup_, texts::kWrongPassword), MessageIcon::kStop, kOldControl);
  }
  if (auto message = TooLong(new_password, kMaxAdminPasswordLength)) {
    return DialogCheck::Fail(std::move(*message), MessageIcon::kStop, kNewControl);
  }
  if (!text::EqualsIgnoreCase(new_password, confirmation)) {
    return DialogCheck::Fail(Text(lookup_, texts::kPasswordMismatch), MessageIcon::kStop, kConfirmControl);
  }
  return DialogCheck::Ok();
}

}  // namespace kex::gatekeep::console
