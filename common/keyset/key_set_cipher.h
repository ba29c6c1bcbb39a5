// The cipher of the account store's registry copy and of the uninstall
// marker, as seen by its users: numbered key sets 0-6, RC2 session keys
// wrapped as 140-byte key blobs, and the keyless nibble transposition of key
// set 6. CMyCAPI (capi.h) is the implementation; tests may fake it.
//
// CMyCAPI opens a key set's container on first use (SelectKeySet with a
// container open, NewSessionKey, ImportSessionKey), and a container that
// cannot be opened moves the key set on; after NewSessionKey, key_set() is
// the key set the blob was made with, the one to name stored values after.
//
// Thread-safety: none; used inside the store and registry locks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace kex {

// Receives trace texts (without line ends).
using TraceFn = std::function<void(std::string_view text)>;

inline constexpr std::size_t kKeyBlobSize = 140;
inline constexpr int kFrenchKeySet = 6;

class KeySetCipher {
 public:
  virtual ~KeySetCipher() = default;

  // Makes key set `n` current (0-6) and returns the key set now in force; a
  // caller that gets another number back treats `n` as unusable.
  virtual int SelectKeySet(int n) = 0;
  virtual int key_set() const = 0;

  // Makes a new session key and writes its 140-byte blob; with `keep` it
  // becomes the data key. Key set 6: true, nothing written.
  virtual bool NewSessionKey(uint8_t blob[kKeyBlobSize], bool keep) = 0;
  // Makes the key in a 140-byte blob the data key. Key set 6: true.
  virtual bool ImportSessionKey(const uint8_t blob[kKeyBlobSize]) = 0;

  // Enciphers `*length` bytes of `buffer` in place; `*length` becomes the
  // ciphertext length, which must fit `capacity`. With a null buffer only
  // computes that length. Key set 6: transposes, length unchanged.
  virtual bool Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) = 0;
  // The inverse; `*length` becomes the plaintext length.
  virtual bool Decrypt(uint8_t* buffer, std::size_t* length) = 0;

  // Where the current key set's key lives, for messages ("" when it has
  // none, or the cipher cannot tell).
  virtual std::string KeyLocation() const { return ""; }
};

}  // namespace kex
