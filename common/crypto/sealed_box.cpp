#include "common/crypto/sealed_box.h"

#include <sodium.h>

#include <string>
#include <utility>

namespace kex::crypto {

static_assert(crypto_box_PUBLICKEYBYTES == kSealPublicKeySize);
static_assert(crypto_box_SECRETKEYBYTES == kSealSecretKeySize);
static_assert(crypto_box_SEALBYTES == kSealOverhead);

Status InitSealedBoxes() {
  // sodium_init is safe from several threads at once and returns 1 once
  // the library has been started.
  if (sodium_init() < 0) return Status::Unsupported("sealed box: libsodium cannot start");
  return Status::Ok();
}

void WipeBytes(std::span<std::uint8_t> bytes) { sodium_memzero(bytes.data(), bytes.size()); }

Result<SealKeyPair> SealKeyPair::Generate() {
  KEX_RETURN_IF_ERROR(InitSealedBoxes());
  SealKeyPair pair;
  if (crypto_box_keypair(pair.public_key_.data(), pair.secret_key_.data()) != 0) {
    return Status::Unsupported("sealed box: cannot make a key pair");
  }
  return pair;
}

SealKeyPair::SealKeyPair(SealKeyPair&& other) noexcept
    : public_key_(other.public_key_), secret_key_(other.secret_key_) {
  other.Wipe();
}

SealKeyPair& SealKeyPair::operator=(SealKeyPair&& other) noexcept {
  if (this != &other) {
    public_key_ = other.public_key_;
    secret_key_ = other.secret_key_;
    other.Wipe();
  }
  return *this;
}

SealKeyPair::~SealKeyPair() { Wipe(); }

void SealKeyPair::Wipe() {
  WipeBytes(secret_key_);
  WipeBytes(public_key_);
}

Result<std::vector<std::uint8_t>> SealKeyPair::Open(std::span<const std::uint8_t> box) const {
  if (box.size() < kSealOverhead) {
    return Status::InvalidArgument("sealed box: " + std::to_string(box.size()) +
                                   " bytes is shorter than the 48-byte overhead");
  }
  std::vector<std::uint8_t> plain(box.size() - kSealOverhead);
  std::uint8_t none = 0;  // where an empty message goes: libsodium wants an address
  if (crypto_box_seal_open(plain.empty() ? &none : plain.data(), box.data(), box.size(),
                           public_key_.data(), secret_key_.data()) != 0) {
    return Status::Corruption("sealed box: does not open with this key");
  }
  return plain;
}

Result<std::vector<std::uint8_t>> SealTo(const SealPublicKey& recipient,
                                         std::span<const std::uint8_t> plain) {
  KEX_RETURN_IF_ERROR(InitSealedBoxes());
  std::vector<std::uint8_t> box(plain.size() + kSealOverhead);
  const std::uint8_t none = 0;  // an empty message still needs an address
  if (crypto_box_seal(box.data(), plain.empty() ? &none : plain.data(), plain.size(),
                      recipient.data()) != 0) {
    return Status::InvalidArgument("sealed box: the recipient's public key is not usable");
  }
  return box;
}

}  // namespace kex::crypto
