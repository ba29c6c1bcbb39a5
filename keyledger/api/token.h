// Safe-mode tokens: 512-byte files bound to this machine (its hardware
// profile GUID) and to a token code, that let a user log in while the machine
// runs in safe mode.
#pragma once

#include <cstdint>

#include <keyledger/keyledger.h>

#include "keyledger/api/library.h"

namespace kex::keyledger {

// VerifySaveModeTokenDlg's work: 0 accepted; PW_ERROR_CANCEL (a dialog was
// cancelled, or another token dialog is open); 0xFFFF no file chosen or it
// cannot be read; 0xFFFA not a valid token of this machine; 0xFFFE wrong code.
uint16_t VerifyTokenDialog(Library& lib, KL_WINDOW parent);

// The same, then on failure the timed message "IDS_TOKEN_ERR_FIND" (0xFFFF),
// "IDS_TOKEN_ERR_VAILD" (0xFFFA) or "IDS_TOKEN_ERR_KEY" (0xFFFE) titled
// "IDS_PASS_CF_MSG_TITTLE". Used by the safe-mode paths of the login dialog
// and of the option confirmation (application number 1007).
uint16_t VerifyTokenWithMessages(Library& lib, KL_WINDOW parent);

}  // namespace kex::keyledger
