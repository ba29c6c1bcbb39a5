// The caller's records in their two layouts. The library works on the
// 64-camera form; a 16-camera record is widened on the way in (masks
// zero-extended) and narrowed on the way out (low 16 bits kept, reserved
// bytes dropped).
#pragma once

#include <keyledger/keyledger.h>

#include <cstring>
#include <optional>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

static_assert(sizeof(MB_STC_PS_83) == sizeof(PrivilegeSet));

enum class Layout { k16Cameras = 0, k64Cameras = 1 };
// nullopt for anything but 0 and 1.
std::optional<Layout> ToLayout(int layout);

KL_PRIVILEGE_RECORD_64 WidenPrivilege(const KL_PRIVILEGE_RECORD_16& r);
KL_PRIVILEGE_RECORD_16 NarrowPrivilege(const KL_PRIVILEGE_RECORD_64& r);
KL_GUEST_RECORD_64 WidenGuest(const KL_GUEST_RECORD_16& r);
KL_GUEST_RECORD_16 NarrowGuest(const KL_GUEST_RECORD_64& r);

// Reads the caller's privilege record of `layout` as the 64-camera form.
// REQUIRES: record points at a record of that layout.
KL_PRIVILEGE_RECORD_64 ReadPrivilegeRecord(const void* record, Layout layout);
// Writes the 64-camera form back in the caller's layout.
void WritePrivilegeRecord(const KL_PRIVILEGE_RECORD_64& r, void* record, Layout layout);
KL_GUEST_RECORD_64 ReadGuestRecord(const void* record, Layout layout);
void WriteGuestRecord(const KL_GUEST_RECORD_64& r, void* record, Layout layout);

inline MB_STC_PS_83 ToPublicSet(const PrivilegeSet& s) {
  MB_STC_PS_83 out;
  static_assert(sizeof out == sizeof s);
  std::memcpy(&out, &s, sizeof out);
  return out;
}

}  // namespace kex::keyledger
