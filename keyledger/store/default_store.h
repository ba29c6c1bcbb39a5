// The store of a machine without a stored copy: the "Guest" record (disabled)
// and the Supervisor that the first-run dialog creates.
#pragma once

#include <string>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "platform/clock.h"

namespace kex::keyledger {

// What the first-run dialog hands over.
struct FirstRunInfo {
  std::string id;        // at most 32 bytes, not empty
  std::string password;  // at most 32 bytes
  std::string hint;      // at most 64 bytes; not stored in directory mode
  std::string email;     // e-mail text, at most 2499 bytes; empty: no entry
  bool auto_login = false;
  platform::SystemTime now{};  // local time of creation
};

inline constexpr uint16_t kNewBlockVersion[4] = {5, 1, 0, 0};

// True when every text of `info` fits its field and the ID is neither empty
// nor "guest" in any letter case (the built-in Guest owns that ID).
bool IsValidFirstRun(const FirstRunInfo& info);

// Rebuilds the header (the version words are kept; zero ones become the
// version of a new block), records 0 and 1 and the e-mail entry of the new
// account. Records above 1 are left as they are (they are past the last
// index). REQUIRES: IsValidFirstRun(info); the caller holds the store mutex.
void FillDefaultStore(StoreBlock& block, StoreLists& lists, const FirstRunInfo& info,
                      bool directory_mode);

}  // namespace kex::keyledger
