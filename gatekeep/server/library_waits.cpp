/*
 * Applies a time limit to the account library's lock waits, reports which process held the lock
 * when a wait ran out, and logs that event.
 */
#include "gatekeep/server/library_waits.h"

#include <keyledger/keyledger.h>

#include <string>

#include "platform/debug_output.h"

namespace kex::gatekeep::server {

void BoundLibraryWaits(std::chrono::milliseconds limit) {
  // A limit of zero or less falls back to kLibraryWaitLimit.
  if (limit.count() <= 0) limit = kLibraryWaitLimit;
  SetLockWaitLimit(static_cast<uint32_t>(limit.count()));
}

std::optional<int32_t> LibraryWaitRanOut() {
  const int32_t holder = LastLockWaitHolder();
  // A holder of 0 means no wait ran out.
  if (holder == 0) return std::nullopt;
  return holder;
}

void LogLibraryWaitRanOut(std::string_view what, int32_t holder) {
  // A holder of 0 or less is logged as an unknown process.
  const std::string who = holder > 0 ? "process " + std::to_string(holder) : std::string("an unknown process");
  platform::DebugOutput("#### Gatekeep #### " + std::string(what) +
                        ": the account library stayed locked by " + who + "; answered -7\n");
}

}  // namespace kex::gatekeep::server
