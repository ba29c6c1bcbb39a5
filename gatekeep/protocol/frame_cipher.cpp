/*
 * Wraps a SharedAesEcb keyed with the frame key. Create builds it, and both span methods pass
 * straight to it, so buffer checks and errors come from SharedAesEcb.
 */
#include "gatekeep/protocol/frame_cipher.h"

#include <utility>

namespace kex::gatekeep::protocol {

Result<FrameCipher> FrameCipher::Create(const CipherKeys& keys) {
  Result<crypto::SharedAesEcb> aes = crypto::SharedAesEcb::Create(keys.frame_key());
  // A setup failure is returned as is, and no FrameCipher is built.
  if (!aes.ok()) return aes.status();
  return FrameCipher(std::move(aes).value());
}

Status FrameCipher::Encipher(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  return aes_.Encrypt(in, out);
}

Status FrameCipher::Decipher(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  return aes_.Decrypt(in, out);
}

}  // namespace kex::gatekeep::protocol
