#include "common/keyset/session_key_blob.h"

#include <algorithm>
#include <vector>

namespace kex {

namespace {

constexpr std::size_t kHeaderSize = 12;
constexpr std::size_t kWrappedSize = kKeyBlobSize - kHeaderSize;  // 128

void PutU32(std::uint8_t* p, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint32_t GetU32(const std::uint8_t* p) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

}  // namespace

Result<KeyBlob> WrapSessionKey(const crypto::RsaKeyPair& exchange_key, const crypto::Rc2Key& key) {
  if (exchange_key.size() != kWrappedSize) {
    return Status::InvalidArgument("key blob: the exchange key has " +
                                   std::to_string(exchange_key.bits()) + " bits, not 1024");
  }
  Result<std::vector<std::uint8_t>> wrapped = exchange_key.EncryptPkcs1(key.bytes());
  if (!wrapped.ok()) return wrapped.status();
  KeyBlob blob{};
  blob[0] = kSimpleBlobType;
  blob[1] = kBlobVersion;
  PutU32(&blob[4], kCalgRc2);
  PutU32(&blob[8], kCalgRsaKeyx);
  std::reverse_copy(wrapped->begin(), wrapped->end(), blob.begin() + kHeaderSize);
  return blob;
}

std::optional<crypto::Rc2Key> UnwrapSessionKey(const crypto::RsaKeyPair& exchange_key,
                                               std::span<const std::uint8_t, kKeyBlobSize> blob,
                                               std::string_view* error) {
  if (blob[0] != kSimpleBlobType) {
    *error = "NTE_BAD_TYPE";
    return std::nullopt;
  }
  if (blob[1] != kBlobVersion) {
    *error = "NTE_BAD_VER";
    return std::nullopt;
  }
  if (blob[2] != 0 || blob[3] != 0) {
    *error = "NTE_BAD_DATA";
    return std::nullopt;
  }
  if (GetU32(&blob[4]) != kCalgRc2 || GetU32(&blob[8]) != kCalgRsaKeyx) {
    *error = "NTE_BAD_ALGID";
    return std::nullopt;
  }
  if (exchange_key.size() != kWrappedSize) {
    *error = "NTE_BAD_DATA";
    return std::nullopt;
  }
  std::vector<std::uint8_t> wrapped(kWrappedSize);
  std::reverse_copy(blob.begin() + kHeaderSize, blob.end(), wrapped.begin());
  Result<std::vector<std::uint8_t>> key = exchange_key.DecryptPkcs1(wrapped);
  if (!key.ok() || key->size() != crypto::Rc2Key::kSessionKeySize) {
    *error = "NTE_BAD_DATA";
    return std::nullopt;
  }
  Result<crypto::Rc2Key> made = crypto::Rc2Key::Create(*key);
  std::fill(key->begin(), key->end(), 0);
  if (!made.ok()) {
    *error = "NTE_FAIL";
    return std::nullopt;
  }
  return std::move(made).value();
}

}  // namespace kex
