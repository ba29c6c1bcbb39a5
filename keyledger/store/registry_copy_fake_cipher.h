// Test support: a stand-in for the machine's key-set cipher.
//
// Key sets 0-5 XOR the data with an 8-byte session key and pad it to a
// multiple of 8 (the pad bytes hold the pad length, so a damaged tail is
// refused on deciphering). A session key blob names the key set it belongs
// to; a blob of another key set is refused on import. Key set 6 swaps the
// two nibbles of every byte and keeps the length, with no key at all.
#pragma once

#include <array>
#include <cstring>
#include <set>
#include <vector>

#include "common/keyset/key_set_cipher.h"

namespace kex::keyledger::testing {

class FakeKeySetCipher : public KeySetCipher {
 public:
  using Blob = std::array<uint8_t, kKeyBlobSize>;

  std::set<int> usable = {0, 1, 2, 3, 4, 5, 6};  // SelectKeySet refuses the others
  std::set<int> failing_size;                    // key sets that cannot size a ciphertext
  std::set<int> failing_encrypt;                 // key sets whose Encrypt of data fails
  std::vector<int> selected;                     // every SelectKeySet argument
  std::vector<Blob> made;                        // blobs of NewSessionKey
  std::vector<Blob> imported;                    // blobs of ImportSessionKey

  int SelectKeySet(int n) override {
    selected.push_back(n);
    if (usable.count(n) != 0) current_ = n;
    return current_;
  }
  int key_set() const override { return current_; }

  bool NewSessionKey(uint8_t blob[kKeyBlobSize], bool keep) override {
    if (current_ == kFrenchKeySet) return true;
    ++serial_;
    Blob b{};
    b[0] = static_cast<uint8_t>(current_);
    for (int i = 0; i < 8; ++i) b[1 + i] = static_cast<uint8_t>(serial_ * 37 + i * 11 + 1);
    std::memcpy(blob, b.data(), b.size());
    made.push_back(b);
    if (keep) std::memcpy(key_, &b[1], sizeof(key_));
    return true;
  }

  bool ImportSessionKey(const uint8_t blob[kKeyBlobSize]) override {
    if (current_ == kFrenchKeySet) return true;
    Blob b;
    std::memcpy(b.data(), blob, b.size());
    imported.push_back(b);
    if (b[0] != current_) return false;
    std::memcpy(key_, &b[1], sizeof(key_));
    return true;
  }

  bool Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) override {
    if (failing_size.count(current_) != 0) return false;
    if (buffer != nullptr && failing_encrypt.count(current_) != 0) return false;
    if (current_ == kFrenchKeySet) {
      if (buffer != nullptr) Swap(buffer, *length);
      return true;
    }
    const std::size_t padded = (*length / 8 + 1) * 8;
    if (buffer == nullptr) {
      *length = padded;
      return true;
    }
    if (capacity < padded) return false;
    std::memset(buffer + *length, static_cast<int>(padded - *length), padded - *length);
    Xor(buffer, padded);
    *length = padded;
    return true;
  }

  bool Decrypt(uint8_t* buffer, std::size_t* length) override {
    if (current_ == kFrenchKeySet) {
      Swap(buffer, *length);
      return true;
    }
    if (*length == 0 || *length % 8 != 0) return false;
    Xor(buffer, *length);
    const uint8_t pad = buffer[*length - 1];
    if (pad == 0 || pad > 8) return false;
    for (std::size_t i = *length - pad; i < *length; ++i) {
      if (buffer[i] != pad) return false;
    }
    *length -= pad;
    return true;
  }

 private:
  static void Swap(uint8_t* p, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<uint8_t>((p[i] << 4) | (p[i] >> 4));
  }
  void Xor(uint8_t* p, std::size_t n) const {
    for (std::size_t i = 0; i < n; ++i) p[i] ^= key_[i % 8];
  }

  int current_ = 0;
  int serial_ = 0;
  uint8_t key_[8] = {};
};

}  // namespace kex::keyledger::testing
