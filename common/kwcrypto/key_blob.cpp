#include "common/kwcrypto/key_blob.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace kex::kwcrypto {

namespace {

constexpr std::array<std::uint8_t, 4> kMagic = {'K', 'W', 'X', '1'};

void PutU32(std::uint8_t* at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* at) {
  std::uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= std::uint32_t{at[i]} << (8 * i);
  return v;
}

}  // namespace

KeyBlob EncodeKeyBlob(const crypto::SealPublicKey& key) {
  KeyBlob blob{};
  std::copy(kMagic.begin(), kMagic.end(), blob.begin());
  PutU32(&blob[4], kKeyBlobAlgorithm);
  PutU32(&blob[8], static_cast<std::uint32_t>(key.size()));
  std::copy(key.begin(), key.end(), blob.begin() + kKeyBlobHeaderSize);
  return blob;
}

Result<crypto::SealPublicKey> DecodeKeyBlob(std::span<const std::uint8_t> blob) {
  auto refuse = [](const std::string& why) {
    return Status::InvalidArgument("key blob: " + why);
  };
  if (blob.size() != kKeyBlobSize) {
    return refuse(std::to_string(blob.size()) + " bytes instead of 148");
  }
  if (!std::equal(kMagic.begin(), kMagic.end(), blob.begin())) return refuse("not a KWX1 blob");
  if (GetU32(&blob[4]) != kKeyBlobAlgorithm) {
    return refuse("algorithm " + std::to_string(GetU32(&blob[4])));
  }
  if (GetU32(&blob[8]) != crypto::kSealPublicKeySize) {
    return refuse("key length " + std::to_string(GetU32(&blob[8])));
  }
  const auto padding = blob.subspan(kKeyBlobHeaderSize + crypto::kSealPublicKeySize);
  if (std::any_of(padding.begin(), padding.end(), [](std::uint8_t b) { return b != 0; })) {
    return refuse("padding is not zero");
  }
  crypto::SealPublicKey key;
  std::copy_n(blob.begin() + kKeyBlobHeaderSize, key.size(), key.begin());
  return key;
}

}  // namespace kex::kwcrypto
