// Test support for the store's tests: a stand-in cipher and a butler on a
// private data root.
#pragma once

#include <cstring>
#include <memory>
#include <string>

#include "common/keyset/key_set_cipher.h"
#include "keyledger/store/butler.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger::store_testing {

// Every key set is usable, the session key blob is a fixed pattern and
// enciphering XORs every byte, so the stored copy round-trips without the
// machine's key containers.
class XorTestCipher : public KeySetCipher {
 public:
  int SelectKeySet(int n) override {
    key_set_ = n;
    return n;
  }
  int key_set() const override { return key_set_; }
  bool NewSessionKey(uint8_t blob[kKeyBlobSize], bool) override {
    if (key_set_ != kFrenchKeySet) std::memset(blob, 0x42, kKeyBlobSize);
    return true;
  }
  bool ImportSessionKey(const uint8_t[kKeyBlobSize]) override { return true; }
  bool Encrypt(uint8_t* buffer, std::size_t* length, std::size_t capacity) override {
    if (buffer == nullptr) return true;
    if (*length > capacity) return false;
    Xor(buffer, *length);
    return true;
  }
  bool Decrypt(uint8_t* buffer, std::size_t* length) override {
    Xor(buffer, *length);
    return true;
  }

 private:
  static void Xor(uint8_t* buffer, std::size_t length) {
    for (std::size_t i = 0; i < length; ++i) buffer[i] ^= 0x5A;
  }
  int key_set_ = 0;
};

// A butler on `root` with a fresh XorTestCipher of its own.
inline std::unique_ptr<CMyButler> OpenTestButler(const platform::DataRoot& root,
                                                 const platform::Clock* clock = nullptr,
                                                 bool directory_mode = false) {
  ButlerOptions options;
  options.cipher_factory = [] { return std::make_unique<XorTestCipher>(); };
  options.clock = clock;
  options.directory_mode = directory_mode;
  return CMyButler::Open(root, std::move(options));
}

// An enabled account of `level` without restrictions or flags, with the
// last-use date "never".
inline AccountInfo TestAccount(std::string id, uint16_t level = kLevelUser) {
  AccountInfo info;
  info.id = std::move(id);
  info.password = "pw-" + info.id;
  info.level = level;
  AccountRecord r{};
  r.format_marker = 3;
  r.last_use.year = 0xFFFF;
  info.settings = SettingsOf(r);
  return info;
}

// The first-run answers of the tests.
inline FirstRunInfo TestFirstRun() {
  FirstRunInfo info;
  info.id = "admin";
  info.password = "admin-pw";
  info.hint = "admin-hint";
  info.now = platform::SystemTime{2024, 6, 1, 6, 12, 0, 0, 0};
  return info;
}

}  // namespace kex::keyledger::store_testing
