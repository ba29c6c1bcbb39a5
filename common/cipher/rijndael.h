// Rijndael: the suite's block cipher, with block sizes of 16, 24 and 32 bytes
// and key sizes of 16, 24 and 32 bytes in any combination, in ECB or CBC mode
// and without padding.
//
// Blocks of 16 bytes (AES) go to OpenSSL; the other block sizes run the
// portable implementation. Both produce the same bytes.
//
// The chain value. An object keeps one CBC chain value, which carries over
// from one call to the next until the caller resets it; encryption and
// decryption share it. MakeKey sets it to the initial chain value given;
// ResetChain() restores that value. After a CBC encryption it is the last
// ciphertext block written; after a CBC decryption, the last ciphertext block
// of the input. ECB calls neither use nor change it.
//
// Errors: every call checks its arguments before it writes anything. A failed
// call returns a non-OK Status and leaves the chain value as it was; the output
// holds no partial result except after an OpenSSL failure (Unsupported), in
// which case its contents are unspecified.
//
// Thread-safety: a Rijndael object is not safe for concurrent use, not even for
// concurrent encryption, because every CBC call reads and writes its chain
// value. Distinct objects may be used from distinct threads at once.
//
// Example:
//   auto cipher = kex::Rijndael::Create(key, {}, 32, 32);
//   if (!cipher.ok()) return cipher.status();
//   KEX_RETURN_IF_ERROR(cipher->EncryptInPlace(buffer, kex::Rijndael::Mode::kCbc));
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "common/crypto/aes.h"
#include "platform/status.h"

namespace kex {

namespace cipher_internal {
class RijndaelCore;
}  // namespace cipher_internal

class Rijndael {
 public:
  enum class Mode { kEcb, kCbc };

  // Which implementation serves 16-byte blocks. Other block sizes always run
  // the portable one. kPortable exists to check one implementation against
  // the other and to measure them; the suite itself uses kAuto.
  enum class Engine { kAuto, kPortable };

  static constexpr std::size_t kMaxBlockSize = 32;

  // True for 16, 24 and 32: the sizes a key and a block may have.
  static constexpr bool IsValidSize(std::size_t n) { return n == 16 || n == 24 || n == 32; }

  // An object without a key: every operation returns InvalidArgument until a
  // MakeKey succeeds.
  Rijndael();
  ~Rijndael();
  // Movable, not copyable (the object may own OpenSSL contexts). A moved-from
  // object has no key.
  Rijndael(Rijndael&& other) noexcept;
  Rijndael& operator=(Rijndael&& other) noexcept;
  Rijndael(const Rijndael&) = delete;
  Rijndael& operator=(const Rijndael&) = delete;

  // A keyed object; see MakeKey.
  static Result<Rijndael> Create(std::span<const std::uint8_t> key,
                                 std::span<const std::uint8_t> chain, std::size_t key_len,
                                 std::size_t block_size, Engine engine = Engine::kAuto);

  // Sets the key (the first key_len bytes of `key`), the block size and the
  // initial chain value (the first block_size bytes of `chain`; all zeros when
  // `chain` is empty), and makes the initial chain value the current one.
  // Nothing is kept that points into `key` or `chain`.
  // REQUIRES: key_len and block_size are each 16, 24 or 32;
  //           key.size() >= key_len; chain is empty or chain.size() >= block_size.
  // InvalidArgument when these do not hold, Unsupported when OpenSSL cannot set
  // up the cipher; after a failure the object has no key.
  Status MakeKey(std::span<const std::uint8_t> key, std::span<const std::uint8_t> chain,
                 std::size_t key_len, std::size_t block_size, Engine engine = Engine::kAuto);

  bool has_key() const { return block_size_ != 0; }
  // 0 when there is no key.
  std::size_t block_size() const { return block_size_; }
  std::size_t key_length() const { return key_len_; }

  // The current chain value (block_size() bytes). The view is valid until the
  // next non-const call on this object.
  std::span<const std::uint8_t> chain() const { return {chain_.data(), block_size_}; }
  // Makes the initial chain value given to MakeKey the current one again.
  void ResetChain() { chain_ = initial_chain_; }

  // Encrypts or decrypts `in` into the first in.size() bytes of `out`.
  // REQUIRES: has_key(); in.size() is a multiple of block_size() (0 is allowed
  //           and does nothing); out.size() >= in.size(); `out` starts at
  //           in.data() or does not overlap `in`.
  // InvalidArgument, with nothing written, when these do not hold.
  Status Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Mode mode);
  Status Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out, Mode mode);

  // The same, in place.
  Status EncryptInPlace(std::span<std::uint8_t> data, Mode mode) { return Encrypt(data, data, mode); }
  Status DecryptInPlace(std::span<std::uint8_t> data, Mode mode) { return Decrypt(data, data, mode); }

 private:
  Status Check(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;
  void Clear();

  std::size_t block_size_ = 0;
  std::size_t key_len_ = 0;
  // Exactly one of the two is set while there is a key.
  std::optional<crypto::AesKey> aes_;
  std::unique_ptr<cipher_internal::RijndaelCore> core_;
  std::array<std::uint8_t, kMaxBlockSize> chain_{};
  std::array<std::uint8_t, kMaxBlockSize> initial_chain_{};
};

}  // namespace kex
