// Which DVRs an account may use: the check of an account against one DVR and
// the account's DVR bitmap.
//
// Thread-safety: none; the caller guards the block and the lists.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"

namespace kex::keyledger {

// DVR numbers 0 to kBitmapDvrLimit - 1 have a bit in the bitmap.
inline constexpr int32_t kBitmapDvrLimit = 12000;
inline constexpr std::size_t kDvrBitmapSize = 1503;
using DvrBitmap = std::array<uint8_t, kDvrBitmapSize>;

// True when the account may use DVR `dvr`: not disabled, and mode 0; mode 1
// with that DVR number; or mode 2 with a group in use that has `dvr` among
// its members. Any other mode, and a negative `dvr` under a restriction, fail.
bool AccountMayUseDvr(const AccountRecord& record, const StoreLists& lists, int32_t dvr);

// The account's DVR bitmap (bit n % 8 of byte n / 8 for DVR number n): every
// byte 0xFF in mode 0, the one DVR's bit in mode 1, the members' bits of a
// group in use in mode 2, nothing otherwise.
DvrBitmap AccountDvrBitmap(const AccountRecord& record, const StoreLists& lists);

// The DVR numbers the account may use (mode 1: its number; mode 2: the
// group's members; mode 0: the numbers of all entries in use), in list order.
std::vector<int32_t> AccountDvrNumbers(const AccountRecord& record, const StoreLists& lists);

}  // namespace kex::keyledger
