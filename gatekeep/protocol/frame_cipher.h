// FrameCipher: the cipher of every frame on the wire, in both directions:
// AES-128 in ECB mode (each 16-byte block on its own, no chaining, no
// padding) with the frame key of CipherKeys (setting FrameKey, by default the
// 16 bytes of "Lanternfe(Q)8157").
//
// Every frame size (512, 1024, 2048) is a multiple of the block size, so a
// frame is enciphered as a whole.
//
// Thread-safety: safe from any thread, on the same object at once; each
// thread keeps its own OpenSSL contexts (common/crypto/shared_aes_ecb.h), so
// calls take no lock. Copies are cheap and share those contexts.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <type_traits>
#include <utility>

#include "common/cipher/cipher_keys.h"
#include "common/crypto/shared_aes_ecb.h"
#include "platform/status.h"

namespace kex::gatekeep::protocol {

class FrameCipher {
 public:
  static constexpr std::size_t kBlockSize = crypto::SharedAesEcb::kBlockSize;

  // The cipher with keys.frame_key(). Unsupported when OpenSSL cannot set it
  // up.
  static Result<FrameCipher> Create(const CipherKeys& keys);

  // Enciphers / deciphers `in` into the first in.size() bytes of `out`.
  // REQUIRES: in.size() is a multiple of 16; out.size() >= in.size(); `out`
  //           is `in` (in place) or does not overlap it.
  // InvalidArgument, writing nothing, when these do not hold.
  Status Encipher(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;
  Status Decipher(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const;

  // A whole frame. These cannot be handed a bad size, so they fail only
  // when OpenSSL cannot set up a context for the calling thread; the result
  // is then all zero bytes (a frame of zeros reads as command 0: traffic).
  template <class Frame>
  std::array<std::uint8_t, sizeof(Frame)> Encipher(const Frame& frame) const {
    CheckFrameType<Frame>();
    std::array<std::uint8_t, sizeof(Frame)> wire;
    std::memcpy(wire.data(), &frame, sizeof(Frame));
    if (!Encipher(wire, wire).ok()) wire.fill(0);
    return wire;
  }
  template <class Frame>
  Frame Decipher(std::span<const std::uint8_t, sizeof(Frame)> wire) const {
    CheckFrameType<Frame>();
    std::array<std::uint8_t, sizeof(Frame)> plain;
    if (!Decipher(wire, plain).ok()) plain.fill(0);
    Frame frame;
    std::memcpy(&frame, plain.data(), sizeof(Frame));
    return frame;
  }

 private:
  explicit FrameCipher(crypto::SharedAesEcb aes) : aes_(std::move(aes)) {}

  template <class Frame>
  static constexpr void CheckFrameType() {
    static_assert(std::is_trivially_copyable_v<Frame>, "a frame is plain bytes");
    static_assert(sizeof(Frame) % kBlockSize == 0, "a frame is whole cipher blocks");
  }

  crypto::SharedAesEcb aes_;
};

}  // namespace kex::gatekeep::protocol
