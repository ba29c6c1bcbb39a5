// Random bytes from OpenSSL's generator, for keys.
//
// Thread-safety: safe from any thread.
#pragma once

#include <cstdint>
#include <span>

#include "platform/status.h"

namespace kex::crypto {

// Sets up OpenSSL now (idempotent). An object whose destructor still uses
// the crypto module calls this before it is constructed: OpenSSL's own clean-
// up at process exit then runs after that destructor, not before it.
void InitializeCrypto();

// Fills `out` with unpredictable bytes. Unsupported when the generator cannot
// be seeded.
Status RandomBytes(std::span<std::uint8_t> out);

}  // namespace kex::crypto
