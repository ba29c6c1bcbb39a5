// The 148-byte public key blob that travels in a login and its reply.
//
//   offset  size  field
//   0       4     "KWX1"
//   4       4     algorithm, uint32 little-endian: 1 = X25519 sealed boxes
//   8       4     key length, uint32 little-endian: 32
//   12      32    the X25519 public key
//   44      104   zero
//
// README.md in this folder tells the rest of the scheme.
//
// Thread-safety: pure functions; call them from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/crypto/sealed_box.h"
#include "platform/status.h"

namespace kex::kwcrypto {

inline constexpr std::size_t kKeyBlobSize = 148;
inline constexpr std::uint32_t kKeyBlobAlgorithm = 1;
inline constexpr std::size_t kKeyBlobHeaderSize = 12;

using KeyBlob = std::array<std::uint8_t, kKeyBlobSize>;

KeyBlob EncodeKeyBlob(const crypto::SealPublicKey& key);

// The public key of `blob`. InvalidArgument unless `blob` is exactly
// kKeyBlobSize bytes with the magic, algorithm 1, key length 32 and zero
// padding.
Result<crypto::SealPublicKey> DecodeKeyBlob(std::span<const std::uint8_t> blob);

}  // namespace kex::kwcrypto
