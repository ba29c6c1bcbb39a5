// AesKey: AES-128/192/256 in ECB and CBC mode without padding, through
// OpenSSL's EVP interface.
//
// An AesKey expands its key once into four EVP contexts (ECB and CBC, each
// direction) and reuses them for every call; a CBC call only loads the chain
// value it is given.
//
// This header keeps OpenSSL's headers out of its includers.
//
// Thread-safety: an AesKey is not safe for concurrent use (every call runs
// through its contexts). Distinct AesKey objects may be used from distinct
// threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

struct evp_cipher_ctx_st;  // OpenSSL's EVP_CIPHER_CTX

namespace kex::crypto {

class AesKey {
 public:
  static constexpr std::size_t kBlockSize = 16;

  // A key of 16, 24 or 32 bytes (AES-128, -192, -256). InvalidArgument for any
  // other size; Unsupported when OpenSSL cannot set up the cipher.
  static Result<AesKey> Create(std::span<const std::uint8_t> key);

  // Movable, not copyable: the object owns its OpenSSL contexts. A moved-from
  // AesKey refuses every operation.
  AesKey(AesKey&& other) noexcept;
  AesKey& operator=(AesKey&& other) noexcept;
  AesKey(const AesKey&) = delete;
  AesKey& operator=(const AesKey&) = delete;
  ~AesKey();

  std::size_t key_size() const { return key_size_; }

  // Encrypts or decrypts `in` into the first in.size() bytes of `out`.
  // REQUIRES: in.size() is a multiple of kBlockSize; out.size() >= in.size();
  //           `out` starts at in.data() (in place) or does not overlap `in`.
  // A call that breaks these returns InvalidArgument and writes nothing.
  Status EncryptEcb(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);
  Status DecryptEcb(std::span<const std::uint8_t> in, std::span<std::uint8_t> out);

  // CBC with `iv` as the chain value. On success `iv` holds the last
  // ciphertext block (the last block written by EncryptCbc, the last block of
  // `in` for DecryptCbc), so a following call continues the chain; it is left
  // unchanged for empty input and on failure. Same REQUIRES as the ECB calls.
  Status EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::span<std::uint8_t, kBlockSize> iv);
  Status DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                    std::span<std::uint8_t, kBlockSize> iv);

 private:
  enum Slot { kEcbEncrypt, kEcbDecrypt, kCbcEncrypt, kCbcDecrypt, kSlotCount };

  AesKey() = default;
  void Release();
  Status Run(Slot slot, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
             const std::uint8_t* iv);

  std::array<evp_cipher_ctx_st*, kSlotCount> ctx_{};
  std::size_t key_size_ = 0;
};

}  // namespace kex::crypto
