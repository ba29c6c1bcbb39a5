#include "keyledger/store/store_result.h"

#include <ostream>

namespace kex::keyledger {

std::string_view ToString(StoreResult r) {
  switch (r) {
    case StoreResult::kOk: return "ok";
    case StoreResult::kProfilesKept: return "ok (existing DVR profiles kept)";
    case StoreResult::kInvalidArgument: return "invalid argument";
    case StoreResult::kNotFound: return "not found";
    case StoreResult::kNameInUse: return "name in use";
    case StoreResult::kFull: return "the store is full";
    case StoreResult::kLockFailed: return "the store could not be locked";
    case StoreResult::kUnavailable: return "the stored copy cannot be read";
    case StoreResult::kNotSaved: return "changed but not saved";
  }
  return "unknown";
}

std::ostream& operator<<(std::ostream& os, StoreResult r) { return os << ToString(r); }

}  // namespace kex::keyledger
