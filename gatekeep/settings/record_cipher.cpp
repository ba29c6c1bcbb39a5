#include "gatekeep/settings/record_cipher.h"

namespace kex::gatekeep {

Status CheckRecordCipher(const BoundCipher& cipher) {
  if (cipher.mode() != Rijndael::Mode::kCbc || cipher.block_size() != 16) {
    return Status::InvalidArgument(
        "registry records need the registry-record cipher (16-byte blocks, CBC)");
  }
  return Status::Ok();
}

Status EncipherRecord(BoundCipher& cipher, std::span<std::uint8_t> data) {
  KEX_RETURN_IF_ERROR(CheckRecordCipher(cipher));
  return cipher.EncryptInPlace(data);
}

Status DecipherRecord(BoundCipher& cipher, std::span<std::uint8_t> data) {
  KEX_RETURN_IF_ERROR(CheckRecordCipher(cipher));
  return cipher.DecryptInPlace(data);
}

}  // namespace kex::gatekeep
