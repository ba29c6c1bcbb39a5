// Bounded waits for the account library's mutexes on the server's workers.
// The login and request workers set the bound once on their threads; after a
// library call, LibraryWaitRanOut() tells whether the call gave up waiting
// (it then failed as when its lock cannot be taken) and which process held
// the mutex. A process stopped while it holds the store mutex thus costs one
// request at most the bound, never the server.
//
// Thread-safety: the bound and the answer belong to the calling thread.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>

namespace kex::gatekeep::server {

inline constexpr std::chrono::milliseconds kLibraryWaitLimit{2000};

// Bounds every later wait of the calling thread (0: kLibraryWaitLimit).
void BoundLibraryWaits(std::chrono::milliseconds limit);
// The process id that held the mutex (-1 when unknown) when a wait of this
// thread ran out since the last question; nullopt when none did.
std::optional<int32_t> LibraryWaitRanOut();
// The server's log line of a call that ran out of time: what it was and the
// holder's process id.
void LogLibraryWaitRanOut(std::string_view what, int32_t holder);

}  // namespace kex::gatekeep::server
