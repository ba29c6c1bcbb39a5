// MD5 digests (key derivation of the uninstall marker, digests carried in the
// account store's registry copy). Not for anything that must resist
// collisions.
//
// Thread-safety: safe from any thread.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/status.h"

namespace kex::crypto {

using Md5Digest = std::array<std::uint8_t, 16>;

// The digest of `data`. Unsupported when OpenSSL offers no MD5 (a FIPS-only
// configuration).
Result<Md5Digest> Md5(std::span<const std::uint8_t> data);
Result<Md5Digest> Md5(std::string_view data);

}  // namespace kex::crypto
