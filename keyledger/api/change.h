// The change-password flow behind ChangePassWD_R and ChangePassWD_S.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

namespace kex::keyledger {

// Runs the frame, the dialog when the request asks for it, the password
// check, and stores and saves the new password and/or hint. Returns the
// result code of ChangePassWD_R.
uint16_t ChangePassword(const KL_CHANGE_PASSWORD_REQUEST& request);

}  // namespace kex::keyledger
