// Result codes of the account store and of the exported interface: 16-bit
// values, 0 for success and 0xFFxx for the failures. The public C header
// defines the same numbers as macros; the declarations below are made with
// those macros set aside, so the two headers may be included in any order.
#pragma once

#include <cstdint>

#pragma push_macro("PW_ERROR_OK")
#pragma push_macro("PW_ERROR_REGISTRY_READONLY")
#pragma push_macro("PW_ERROR_NO_SERVER")
#pragma push_macro("PW_ERROR_NOT_LOCAL")
#pragma push_macro("PW_ERROR_FULL")
#pragma push_macro("PW_ERROR_CANNOT_CHANGE")
#pragma push_macro("PW_ERROR_MUST_CHANGE")
#pragma push_macro("PW_ERROR_NOT_SUPPORTED")
#pragma push_macro("PW_ERROR_SAFE_MODE")
#pragma push_macro("PW_ERROR_NO_PERMIT")
#pragma push_macro("PW_ERROR_LOCK")
#pragma push_macro("PW_ERROR_MODE")
#pragma push_macro("PW_ERROR_NO_USER")
#pragma push_macro("PW_ERROR_DISABLED")
#pragma push_macro("PW_ERROR_CANCEL")
#pragma push_macro("PW_ERROR_NO_ACCOUNT")
#pragma push_macro("PW_ERROR_PARAM")
#pragma push_macro("PW_ERROR_GUEST_DISABLED")
#pragma push_macro("PW_ERROR_OVERFLOW")
#pragma push_macro("PW_ERROR_PASSWORD")
#pragma push_macro("PW_ERROR_SAVE")
#undef PW_ERROR_OK
#undef PW_ERROR_REGISTRY_READONLY
#undef PW_ERROR_NO_SERVER
#undef PW_ERROR_NOT_LOCAL
#undef PW_ERROR_FULL
#undef PW_ERROR_CANNOT_CHANGE
#undef PW_ERROR_MUST_CHANGE
#undef PW_ERROR_NOT_SUPPORTED
#undef PW_ERROR_SAFE_MODE
#undef PW_ERROR_NO_PERMIT
#undef PW_ERROR_LOCK
#undef PW_ERROR_MODE
#undef PW_ERROR_NO_USER
#undef PW_ERROR_DISABLED
#undef PW_ERROR_CANCEL
#undef PW_ERROR_NO_ACCOUNT
#undef PW_ERROR_PARAM
#undef PW_ERROR_GUEST_DISABLED
#undef PW_ERROR_OVERFLOW
#undef PW_ERROR_PASSWORD
#undef PW_ERROR_SAVE

namespace kex::keyledger {

inline constexpr uint16_t PW_ERROR_OK = 0x0000;
// Login succeeded for page 1 but the registry copy cannot be written.
inline constexpr uint16_t PW_ERROR_REGISTRY_READONLY = 0x0001;
// The account setup window needs the server program and it is not running.
inline constexpr uint16_t PW_ERROR_NO_SERVER = 0x0002;
// Recording passwords are not available through the local function.
inline constexpr uint16_t PW_ERROR_NOT_LOCAL = 0x000A;
// The store holds its largest number of records already.
inline constexpr uint16_t PW_ERROR_FULL = 0xFFDD;
// The account may not change its password.
inline constexpr uint16_t PW_ERROR_CANNOT_CHANGE = 0xFFED;
// The password must be changed before the account may be used.
inline constexpr uint16_t PW_ERROR_MUST_CHANGE = 0xFFEE;
// Host information is served only by the server family.
inline constexpr uint16_t PW_ERROR_NOT_SUPPORTED = 0xFFF0;
inline constexpr uint16_t PW_ERROR_SAFE_MODE = 0xFFF1;
// The requested option was not granted.
inline constexpr uint16_t PW_ERROR_NO_PERMIT = 0xFFF3;
// A lock could not be taken or the store is not available.
inline constexpr uint16_t PW_ERROR_LOCK = 0xFFF4;
// An argument that must be 1 was not 1.
inline constexpr uint16_t PW_ERROR_MODE = 0xFFF5;
// The ID does not exist, or nobody is logged in.
inline constexpr uint16_t PW_ERROR_NO_USER = 0xFFF6;
inline constexpr uint16_t PW_ERROR_DISABLED = 0xFFF8;
inline constexpr uint16_t PW_ERROR_CANCEL = 0xFFF9;
inline constexpr uint16_t PW_ERROR_NO_ACCOUNT = 0xFFFA;
// A required argument is missing or out of range.
inline constexpr uint16_t PW_ERROR_PARAM = 0xFFFB;
inline constexpr uint16_t PW_ERROR_GUEST_DISABLED = 0xFFFC;
// A text is longer than its field.
inline constexpr uint16_t PW_ERROR_OVERFLOW = 0xFFFD;
inline constexpr uint16_t PW_ERROR_PASSWORD = 0xFFFE;
// The change was made but could not be saved.
inline constexpr uint16_t PW_ERROR_SAVE = 0xFFFF;

}  // namespace kex::keyledger

#pragma pop_macro("PW_ERROR_OK")
#pragma pop_macro("PW_ERROR_REGISTRY_READONLY")
#pragma pop_macro("PW_ERROR_NO_SERVER")
#pragma pop_macro("PW_ERROR_NOT_LOCAL")
#pragma pop_macro("PW_ERROR_FULL")
#pragma pop_macro("PW_ERROR_CANNOT_CHANGE")
#pragma pop_macro("PW_ERROR_MUST_CHANGE")
#pragma pop_macro("PW_ERROR_NOT_SUPPORTED")
#pragma pop_macro("PW_ERROR_SAFE_MODE")
#pragma pop_macro("PW_ERROR_NO_PERMIT")
#pragma pop_macro("PW_ERROR_LOCK")
#pragma pop_macro("PW_ERROR_MODE")
#pragma pop_macro("PW_ERROR_NO_USER")
#pragma pop_macro("PW_ERROR_DISABLED")
#pragma pop_macro("PW_ERROR_CANCEL")
#pragma pop_macro("PW_ERROR_NO_ACCOUNT")
#pragma pop_macro("PW_ERROR_PARAM")
#pragma pop_macro("PW_ERROR_GUEST_DISABLED")
#pragma pop_macro("PW_ERROR_OVERFLOW")
#pragma pop_macro("PW_ERROR_PASSWORD")
#pragma pop_macro("PW_ERROR_SAVE")
