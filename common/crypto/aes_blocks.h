// Internal to the crypto module: what every AES call does with its buffers,
// whichever OpenSSL context it runs through.
#pragma once

#include <cstdint>
#include <span>

#include "platform/status.h"

struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX

namespace kex::crypto::internal {

// InvalidArgument when `in` is not a whole number of 16-byte blocks, `out`
// is shorter than `in`, or the two overlap without starting together.
Status CheckAesBuffers(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

// Runs `ctx` over `in` into `out` (in pieces that fit EVP's int lengths).
// REQUIRES: CheckAesBuffers(in, out) succeeded.
Status RunAesBlocks(evp_cipher_ctx_st* ctx, std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

}  // namespace kex::crypto::internal
