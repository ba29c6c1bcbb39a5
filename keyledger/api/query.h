// Validity and hint queries shared by the local and the server families.
//
// Each runs the frame itself. REQUIRES: nothing else; thread-safe like the
// exports.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

namespace kex::keyledger {

// IsIDVaild_S's rules with a DVR number (-1: this machine); a null ID asks
// about the current user.
uint16_t ValidityQuery(const char* id, int32_t dvr);

// GetHint_S's rules with a DVR number (-1: this machine); the local form
// (`for_dvr` false) answers 0 for any account that exists.
uint16_t HintQuery(KL_HINT_REQUEST* request, int32_t dvr, bool for_dvr);

}  // namespace kex::keyledger
