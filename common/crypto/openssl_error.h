// Internal to common/crypto: turns OpenSSL's error queue into message text.
#pragma once

#include <string>
#include <string_view>

namespace kex::crypto::internal {

// "<prefix>: <what>[: <oldest queued OpenSSL error>]"; clears this thread's
// OpenSSL error queue.
std::string OpenSslError(std::string_view prefix, std::string_view what);

}  // namespace kex::crypto::internal
