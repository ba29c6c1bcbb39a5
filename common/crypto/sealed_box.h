// Sealed boxes (libsodium's crypto_box_seal): anonymous public-key
// encryption to an X25519 public key. The sender makes a fresh key pair for
// every box, so a box reveals nothing about who sealed it; only the holder of
// the recipient's secret key opens it, and any change to a box makes it fail
// to open.
//
// A box is kSealOverhead bytes longer than its contents: the sender's
// 32-byte ephemeral public key and a 16-byte authentication tag.
//
// This header keeps libsodium's headers out of its includers.
//
// Thread-safety: SealKeyPair is an immutable value (safe from any thread);
// SealTo is safe from any thread.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/status.h"

namespace kex::crypto {

inline constexpr std::size_t kSealPublicKeySize = 32;
inline constexpr std::size_t kSealSecretKeySize = 32;
inline constexpr std::size_t kSealOverhead = 48;

using SealPublicKey = std::array<std::uint8_t, kSealPublicKeySize>;

// Prepares libsodium; later calls return at once. Unsupported when the
// library cannot start (no usable random source). The calls below make it
// themselves.
Status InitSealedBoxes();

// An X25519 key pair. The secret key is wiped when the object is destroyed
// or moved from.
class SealKeyPair {
 public:
  // A new key pair from the system's random source.
  static Result<SealKeyPair> Generate();

  SealKeyPair(SealKeyPair&& other) noexcept;
  SealKeyPair& operator=(SealKeyPair&& other) noexcept;
  SealKeyPair(const SealKeyPair&) = delete;
  SealKeyPair& operator=(const SealKeyPair&) = delete;
  ~SealKeyPair();

  const SealPublicKey& public_key() const { return public_key_; }

  // The contents of a box sealed to public_key(). InvalidArgument when `box`
  // is shorter than kSealOverhead; Corruption when it does not open (sealed
  // to another key, or changed on the way).
  Result<std::vector<std::uint8_t>> Open(std::span<const std::uint8_t> box) const;

 private:
  SealKeyPair() = default;
  void Wipe();

  SealPublicKey public_key_{};
  std::array<std::uint8_t, kSealSecretKeySize> secret_key_{};
};

// `plain` sealed to `recipient`: plain.size() + kSealOverhead bytes.
// InvalidArgument when `recipient` is not a usable public key (a point of
// small order, such as all zeros).
Result<std::vector<std::uint8_t>> SealTo(const SealPublicKey& recipient,
                                         std::span<const std::uint8_t> plain);

// Overwrites `bytes` with zeros in a way the compiler does not remove.
void WipeBytes(std::span<std::uint8_t> bytes);

}  // namespace kex::crypto
