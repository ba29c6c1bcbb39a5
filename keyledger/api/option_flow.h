// The option confirmation (CheckOptionDlg and its forms): whether the
// logged-in user, a saved confirmation or another account typed into the
// confirmation dialog grants option bits on an application page.
//
// The two saved records (shared library data) let the steps of one event-log
// operation share a confirmation across calls and processes:
//   saved record 1000: written by numbers 3, 1000, 1004, 1005 and by a
//     confirmation on page 3; read by 1002 and 1003.
//   saved record 1002: written by 1001, 1002, 1003; read by 1004 and 1005.
// A process that writes a saved record claims it (its pid beside the record)
// and the record is cleared when that process unloads the library; number
// 1004 writes record 1000 without claiming it.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>
#include <string>

#include "keyledger/api/library.h"

namespace kex::keyledger {

// A caller of this kind must see the "option granted" message: when it could
// not be shown the result is kPermitNotShown instead of 0.
inline constexpr int kCallerKindNeedsPermitMessage = 2011;
inline constexpr uint16_t kPermitNotShown = 0x00EF;

// How long the timed messages stay up.
inline constexpr int kOptionMessageMs = 2000;

struct OptionRequest {
  int app = 0;          // 1-12, 1000-1007
  int caller_kind = 0;
  uint16_t bits = 0;    // the option bits asked for
  std::string text;     // shown in the confirmation dialog
  int retries = 0;      // further attempts after a failed confirmation; < 0: no limit
  KL_WINDOW parent = 0;
  int option_a = 0;     // handed to the confirmation dialog
  int option_b = 0;
};

// The option confirmation outside safe mode. `record` is the caller's record
// in the 64-camera form, or null: on entry its ID and password are what page
// 6 tries first; it receives the privilege record of the account that
// granted the option. Returns a PW_ERROR_* code, or kPermitNotShown.
// REQUIRES: the library is not in safe mode. Takes the interface mutex for
// each read or write of the shared data and never holds it while a dialog or
// message is shown.
uint16_t CheckOption(Library& lib, const OptionRequest& request, KL_PRIVILEGE_RECORD_64* record);

// The safe-mode form: only number 1007 is served, by the safe-mode token
// (with its failure messages); any other number gives PW_ERROR_SAFE_MODE.
// The caller clears its record first.
uint16_t CheckOptionInSafeMode(Library& lib, const OptionRequest& request);

}  // namespace kex::keyledger
