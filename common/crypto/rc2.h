// Rc2Key: RC2 in CBC mode with a zero chain value and PKCS#5 block padding,
// the cipher of the account store's session keys and of the uninstall marker.
//
// RC2 lives in OpenSSL's "legacy" provider. The first use loads it (with the
// "default" provider) into a private library context of this module, once per
// process; the global default context is left as it is, so other OpenSSL
// users keep their own provider set-up. When the legacy provider cannot be
// loaded every operation returns Unsupported saying so.
//
// The effective key size (RC2's "effective key bits") is always 8 x the key
// length: a 16-byte key has 128 effective bits.
//
// Thread-safety: an Rc2Key is an immutable value (every call sets up its own
// cipher context); use it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/status.h"

namespace kex::crypto {

// Ok when RC2 can be used in this process; otherwise the reason.
Status Rc2Available();

class Rc2Key {
 public:
  static constexpr std::size_t kBlockSize = 8;
  // The key size of the suite's session keys.
  static constexpr std::size_t kSessionKeySize = 16;
  static constexpr std::size_t kMaxKeySize = 128;

  // A key of 1 to 128 bytes. InvalidArgument for any other size;
  // Unsupported when RC2 is not available.
  static Result<Rc2Key> Create(std::span<const std::uint8_t> key);
  // A new random key of kSessionKeySize bytes.
  static Result<Rc2Key> Generate();

  Rc2Key(const Rc2Key&) = default;
  Rc2Key& operator=(const Rc2Key&) = default;
  Rc2Key(Rc2Key&&) noexcept = default;
  Rc2Key& operator=(Rc2Key&&) noexcept = default;
  ~Rc2Key();  // wipes the key bytes

  std::span<const std::uint8_t> bytes() const { return key_; }

  // The ciphertext length of `n` plaintext bytes: the next multiple of the
  // block size above n (a full block of padding when n is a multiple).
  static constexpr std::size_t PaddedSize(std::size_t n) {
    return (n / kBlockSize + 1) * kBlockSize;
  }

  // Enciphers the first `length` bytes of `buffer` in place and returns the
  // ciphertext length PaddedSize(length). InvalidArgument, with `buffer`
  // untouched, when that length exceeds buffer.size().
  Result<std::size_t> EncryptInPlace(std::span<std::uint8_t> buffer, std::size_t length) const;

  // Deciphers all of `buffer` in place and returns the plaintext length.
  // InvalidArgument when buffer.size() is zero or not a multiple of the block
  // size (buffer untouched); Corruption when the padding is not valid (the
  // buffer then holds the deciphered bytes and must be discarded).
  Result<std::size_t> DecryptInPlace(std::span<std::uint8_t> buffer) const;

 private:
  explicit Rc2Key(std::span<const std::uint8_t> key) : key_(key.begin(), key.end()) {}

  std::vector<std::uint8_t> key_;
};

}  // namespace kex::crypto
