// RijndaelCore: the portable Rijndael block cipher for every block size (16,
// 24, 32 bytes) and key size (16, 24, 32 bytes), with ECB and CBC over whole
// blocks. Internal to the cipher library: use kex::Rijndael, which checks its
// callers' input and keeps the chain value.
//
// The state is held as Nb big-endian column words and every round is one
// table look-up per byte (T-tables, built at compile time from the S-box);
// decryption uses the equivalent inverse cipher. Nr = max(Nk, Nb) + 6 and the
// ShiftRows offsets of rows 1..3 are 1,2,3 for Nb = 4 and 6, and 1,3,4 for
// Nb = 8.
//
// Thread-safety: the const methods may run concurrently on one object;
// SetKey may not run concurrently with anything else on it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kex::cipher_internal {

class RijndaelCore {
 public:
  static constexpr std::size_t kMaxBlockSize = 32;

  // REQUIRES: key_len and block_size are each 16, 24 or 32; `key` holds
  //           key_len bytes.
  void SetKey(const std::uint8_t* key, std::size_t key_len, std::size_t block_size);

  std::size_t block_size() const { return nb_ * 4; }
  int rounds() const { return nr_; }

  // Transform `blocks` whole blocks from `in` to `out`.
  // REQUIRES: SetKey was called; `out` is `in` or does not overlap it.
  void EncryptEcb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  void DecryptEcb(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks) const;
  // CBC with `chain` (block_size() bytes) as the chain value; on return it
  // holds the last ciphertext block. Same REQUIRES as the ECB calls.
  void EncryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                  std::uint8_t* chain) const;
  void DecryptCbc(const std::uint8_t* in, std::uint8_t* out, std::size_t blocks,
                  std::uint8_t* chain) const;

 private:
  // Words of round keys for Nb = 8, Nr = 14.
  static constexpr std::size_t kMaxRoundKeyWords = 8 * 15;

  int nb_ = 0;  // block size in 32-bit columns
  int nr_ = 0;  // number of rounds
  std::uint32_t enc_[kMaxRoundKeyWords] = {};
  std::uint32_t dec_[kMaxRoundKeyWords] = {};  // for the equivalent inverse cipher
};

}  // namespace kex::cipher_internal
