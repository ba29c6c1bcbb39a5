// The server family's account queries: the extended privilege record of an
// account on one DVR, the change of password from a DVR, and the distinct
// camera masks of a page.
//
// Each runs the frame itself; thread-safe like the exports.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

#include "keyledger/store/butler.h"

namespace kex::keyledger {

// True when the account's restriction lets it use DVR `dvr`: mode 0; mode 1
// with that number; mode 2 with a group in use that has `dvr` as member.
// Disabled is not looked at. -1 is never a member or a restricted number.
bool RestrictionAllows(CMyButler& store, uint16_t mode, int32_t number, int32_t dvr);

// GetPrivilegeEX_S_64: fills `record` for the account it names on DVR `dvr`
// and the caller's array of sets (its capacity in record->count).
// PW_ERROR_PARAM for a missing record, a bad layout, a negative capacity or
// a missing array with a capacity above 0.
uint16_t PrivilegeExQuery(int layout, KL_PRIVILEGE_EX_RECORD* record, int32_t dvr);

// ChangePassWD_S: the account must be allowed on `dvr` (else
// PW_ERROR_PASSWORD); then the change runs without the dialog.
uint16_t ChangePasswordForDvr(KL_CHANGE_PASSWORD_REQUEST request, int32_t dvr);

// GetCamCombination_64: the distinct camera masks of `page` over all records
// in first-seen order. PW_ERROR_PARAM for a missing count, a negative count,
// a missing array with a count above 0, a bad layout or page.
uint16_t CameraCombinations(int page, int layout, void* masks, int* count);

// At most this many different masks are collected.
inline constexpr std::size_t kMaxCameraCombinations = 65535;

}  // namespace kex::keyledger
