// The one place where the store's results become the exported interface's
// result codes.
#pragma once

#include <keyledger/keyledger.h>

#include <cstdint>

#include "keyledger/store/store_result.h"

namespace kex::keyledger {

// kProfilesKept is AddAccount's documented 1; kUnavailable (the stored copy
// cannot be read) answers like a store that cannot be locked.
constexpr uint16_t ToResultCode(StoreResult r) {
  switch (r) {
    case StoreResult::kOk: return PW_ERROR_OK;
    case StoreResult::kProfilesKept: return 1;
    case StoreResult::kInvalidArgument: return PW_ERROR_PARAM;
    case StoreResult::kNotFound: return PW_ERROR_NO_USER;
    case StoreResult::kNameInUse: return 1;
    case StoreResult::kFull: return PW_ERROR_FULL;
    case StoreResult::kLockFailed: return PW_ERROR_LOCK;
    case StoreResult::kUnavailable: return PW_ERROR_LOCK;
    case StoreResult::kNotSaved: return PW_ERROR_SAVE;
  }
  return PW_ERROR_LOCK;
}

}  // namespace kex::keyledger
