#include "common/crypto/aes.h"

#include <openssl/evp.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string>
#include <utility>

#include "common/crypto/aes_blocks.h"
#include "common/crypto/openssl_error.h"

namespace kex::crypto {

namespace {

const EVP_CIPHER* CipherFor(std::size_t key_size, bool cbc) {
  switch (key_size) {
    case 16: return cbc ? EVP_aes_128_cbc() : EVP_aes_128_ecb();
    case 24: return cbc ? EVP_aes_192_cbc() : EVP_aes_192_ecb();
    case 32: return cbc ? EVP_aes_256_cbc() : EVP_aes_256_ecb();
    default: return nullptr;
  }
}

std::string OpenSslError(const char* what) { return internal::OpenSslError("AES", what); }

}  // namespace

Result<AesKey> AesKey::Create(std::span<const std::uint8_t> key) {
  if (key.size() != 16 && key.size() != 24 && key.size() != 32) {
    return Status::InvalidArgument("AES: key must be 16, 24 or 32 bytes, got " +
                                   std::to_string(key.size()));
  }
  AesKey aes;
  aes.key_size_ = key.size();
  for (int slot = 0; slot < kSlotCount; ++slot) {
    const bool cbc = slot == kCbcEncrypt || slot == kCbcDecrypt;
    const int enc = (slot == kEcbEncrypt || slot == kCbcEncrypt) ? 1 : 0;
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    if (ctx == nullptr) return Status::Unsupported(OpenSslError("cannot allocate a cipher context"));
    aes.ctx_[slot] = ctx;
    // The chain value of a CBC context is loaded by every call; zero until then.
    static constexpr std::uint8_t kZeroIv[kBlockSize] = {};
    if (EVP_CipherInit_ex(ctx, CipherFor(key.size(), cbc), nullptr, key.data(),
                          cbc ? kZeroIv : nullptr, enc) != 1 ||
        EVP_CIPHER_CTX_set_padding(ctx, 0) != 1) {
      return Status::Unsupported(OpenSslError("cannot set up the cipher"));
    }
  }
  return aes;
}

AesKey::AesKey(AesKey&& other) noexcept
    : ctx_(std::exchange(other.ctx_, {})), key_size_(std::exchange(other.key_size_, 0)) {}

AesKey& AesKey::operator=(AesKey&& other) noexcept {
  if (this != &other) {
    Release();
    ctx_ = std::exchange(other.ctx_, {});
    key_size_ = std::exchange(other.key_size_, 0);
  }
  return *this;
}

AesKey::~AesKey() { Release(); }

void AesKey::Release() {
  for (EVP_CIPHER_CTX*& ctx : ctx_) {
    EVP_CIPHER_CTX_free(ctx);
    ctx = nullptr;
  }
}

Status AesKey::Run(Slot slot, std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                   const std::uint8_t* iv) {
  EVP_CIPHER_CTX* ctx = ctx_[slot];
  if (ctx == nullptr) return Status::InvalidArgument("AES: the key was moved away");
  KEX_RETURN_IF_ERROR(internal::CheckAesBuffers(in, out));
  if (in.empty()) return Status::Ok();
  if (iv != nullptr && EVP_CipherInit_ex(ctx, nullptr, nullptr, nullptr, iv, -1) != 1) {
    return Status::Unsupported(OpenSslError("cannot load the chain value"));
  }
  return internal::RunAesBlocks(ctx, in, out);
}

Status AesKey::EncryptEcb(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  return Run(kEcbEncrypt, in, out, nullptr);
}

Status AesKey::DecryptEcb(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) {
  return Run(kEcbDecrypt, in, out, nullptr);
}

Status AesKey::EncryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                          std::span<std::uint8_t, kBlockSize> iv) {
  KEX_RETURN_IF_ERROR(Run(kCbcEncrypt, in, out, iv.data()));
  if (!in.empty()) std::memcpy(iv.data(), out.data() + in.size() - kBlockSize, kBlockSize);
  return Status::Ok();
}

Status AesKey::DecryptCbc(std::span<const std::uint8_t> in, std::span<std::uint8_t> out,
                          std::span<std::uint8_t, kBlockSize> iv) {
  // The last ciphertext block is the next chain value; in place, the
  // decryption overwrites it, so keep a copy first.
  std::array<std::uint8_t, kBlockSize> last{};
  if (!in.empty() && in.size() % kBlockSize == 0) {
    std::memcpy(last.data(), in.data() + in.size() - kBlockSize, kBlockSize);
  }
  KEX_RETURN_IF_ERROR(Run(kCbcDecrypt, in, out, iv.data()));
  if (!in.empty()) std::memcpy(iv.data(), last.data(), kBlockSize);
  return Status::Ok();
}

}  // namespace kex::crypto
