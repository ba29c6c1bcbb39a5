// StoreResult: how an operation of the account store ends. The store knows
// nothing of the exported interface's result codes; the interface turns a
// StoreResult into its code in one place (keyledger/api/result_map.h).
//
// Loading and saving the registry copy report a Status (platform/status.h)
// that names what failed; an operation that could not save says kNotSaved
// and the butler keeps the Status for whoever wants the reason.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string_view>

namespace kex::keyledger {

enum class [[nodiscard]] StoreResult : uint8_t {
  kOk = 0,
  // Done, with a note: AddAccount found DVR profiles under the ID already and
  // kept them.
  kProfilesKept,
  // A missing output, a text longer than its field, a page or position out
  // of range, record 0 asked to go, an unusable name.
  kInvalidArgument,
  // No account (or DVR) of that name.
  kNotFound,
  // AddDvr: the name is taken.
  kNameInUse,
  // The store holds its largest number of records already.
  kFull,
  // The store mutex (or the registry mutex) could not be taken, or the
  // block is not mapped.
  kLockFailed,
  // The stored copy exists but cannot be read (or the lists could not be
  // brought up to date with it): nothing is written until it is repaired or
  // set aside. CMyButler::store_status() says why.
  kUnavailable,
  // The change was made but could not be saved.
  kNotSaved,
};

// True for kOk and kProfilesKept.
inline bool Succeeded(StoreResult r) { return r == StoreResult::kOk || r == StoreResult::kProfilesKept; }

// "ok", "not found", ... for messages and test traces.
std::string_view ToString(StoreResult r);
std::ostream& operator<<(std::ostream& os, StoreResult r);

}  // namespace kex::keyledger
