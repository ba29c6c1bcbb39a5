// The checks behind the login, query and change functions.
//
// REQUIRES for each: the library is initialised. None takes the interface
// mutex unless it says so.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>
#include <string_view>

#include "keyledger/api/frame.h"
#include "keyledger/api/library.h"
#include "keyledger/api/records.h"

namespace kex::keyledger {

// The password check: PW_ERROR_OK, PW_ERROR_NO_USER (unknown ID),
// PW_ERROR_PASSWORD or PW_ERROR_LOCK. Passwords compare without regard to
// case unless the store's case option is set.
uint16_t CheckPassword(Library& lib, std::string_view id, std::string_view password);

// Whether the account may be used on DVR `dvr` (-1: this machine):
// PW_ERROR_DISABLED (unknown, disabled or not allowed on that DVR),
// PW_ERROR_MUST_CHANGE, or 0.
uint16_t CheckIdForDvr(Library& lib, std::string_view id, int32_t dvr);

// The privilege core: fills `record` (64-camera form) for page `app` of the
// account it names. `cache_mode` 0 always checks the store; otherwise the
// logged-in user is answered from the current-user cache.
// Takes and releases the interface mutex itself.
uint16_t PrivilegeCore(Library& lib, int app, KL_PRIVILEGE_RECORD_64& record, int cache_mode);

// 1006 and 1007 mean page 1.
inline int PageOf(int app) { return app == 1006 || app == 1007 ? 1 : app; }

// True when the two IDs name the same account for the cache: compared
// without regard to case.
bool SameUser(std::string_view a, std::string_view b);

}  // namespace kex::keyledger
