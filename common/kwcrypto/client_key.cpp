#include "common/kwcrypto/client_key.h"

#include <utility>

namespace kex::kwcrypto {

ClientKey::ClientKey(std::shared_ptr<const crypto::SealKeyPair> pair)
    : pair_(std::move(pair)), blob_(EncodeKeyBlob(pair_->public_key())) {}

Result<ClientKey> ClientKey::Create() {
  auto pair = crypto::SealKeyPair::Generate();
  if (!pair.ok()) return pair.status();
  return ClientKey(std::make_shared<const crypto::SealKeyPair>(std::move(pair).value()));
}

Result<std::vector<std::uint8_t>> ClientKey::Open(std::span<const std::uint8_t> sealed) const {
  return pair_->Open(sealed);
}

Result<std::vector<std::uint8_t>> ClientKey::SealTo(std::span<const std::uint8_t> server_blob,
                                                    std::span<const std::uint8_t> plain) {
  auto key = DecodeKeyBlob(server_blob);
  if (!key.ok()) return key.status();
  return crypto::SealTo(*key, plain);
}

}  // namespace kex::kwcrypto
