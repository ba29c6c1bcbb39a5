/*
 * Logs the administrator in when the password matches without regard to case; a mismatch changes
 * nothing.
 */
#include "gatekeep/console/admin_session.h"

#include "platform/text.h"

namespace kex::gatekeep::console {

bool AdminSession::Login(std::string_view entered) {
  if (!platform::text::EqualsIgnoreCase(entered, password_)) return false;
  logged_in_ = true;
  return true;
}

}  // namespace kex::gatekeep::console
