// Random bytes from OpenSSL's generator, for keys.
//
// Thread-safety: safe from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/status.h"

namespace kex::crypto {

// Fills `out` with unpredictable bytes. Unsupported when the generator cannot
// be seeded.
Status RandomBytes(std::span<std::uint8_t> out);

}  // namespace kex::crypto
