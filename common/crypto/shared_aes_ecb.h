// SharedAesEcb: an AES-128/192/256 key in ECB mode without padding that any
// number of threads may use at once, through OpenSSL's EVP interface.
//
// Each thread keeps its own cipher contexts for the last few keys it used
// (kContextsPerThread per direction), set up on first use and reused for
// every later call, so a call costs no lock and no key expansion. Copies of a
// SharedAesEcb share their contexts, as they hold the same key.
//
// The object wipes its copy of the key when destroyed. A thread's context for
// a destroyed key keeps the expanded key until newer keys push it out of that
// thread's cache or the thread ends.
//
// This header keeps OpenSSL's headers out of its includers.
//
// Thread-safety: every method is const and safe from any thread, on the same
// object at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/status.h"

namespace kex::crypto {

class SharedAesEcb {
 public:
  static constexpr std::size_t kBlockSize = 16;
  static constexpr std::size_t kContextsPerThread = 4;

  // A key of 16, 24 or 32 bytes. InvalidArgument for any other size;
  // Unsupported when OpenSSL cannot set up the cipher (tried at once in the
  // calling thread).
  static Result<SharedAesEcb> Create(std::span<const std::uint8_t> key);

  SharedAesEcb(const SharedAesEcb& other) = default;
  SharedAesEcb& operator=(const SharedAesEcb& other) = default;
  ~SharedAesEcb();

  std::size_t key_size() const { return key_size_; }

  // Encrypts or decrypts `in` into the first in.size() bytes of `out`.
  // REQUIRES: in.size() is a multiple of kBlockSize; out.size() >= in.size();
  //           `out` starts at in.data() (in place) or does not overlap `in`.
  // A call that breaks these returns InvalidArgument and writes nothing.
  // Unsupported when OpenSSL cannot set up a context for this thread.
  Status Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;
  Status Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;

 private:
  SharedAesEcb() = default;
  Status Run(bool encrypt, std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;

  // Names the key in the per-thread caches; never reused within a process.
  std::uint64_t id_ = 0;
  std::array<std::uint8_t, 32> key_{};
  std::size_t key_size_ = 0;
};

}  // namespace kex::crypto
