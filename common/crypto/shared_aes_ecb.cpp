#include "common/crypto/shared_aes_ecb.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "common/crypto/aes_blocks.h"
#include "common/crypto/openssl_error.h"

namespace kex::crypto {

namespace {

std::atomic<std::uint64_t> g_next_id{1};

const EVP_CIPHER* EcbFor(std::size_t key_size) {
  switch (key_size) {
    case 16: return EVP_aes_128_ecb();
    case 24: return EVP_aes_192_ecb();
    case 32: return EVP_aes_256_ecb();
    default: return nullptr;
  }
}

std::string OpenSslError(const char* what) { return internal::OpenSslError("AES", what); }

// One thread's contexts for one direction, most recently used first. An
// entry with id 0 holds no key.
class ContextCache {
 public:
  ContextCache() = default;
  ContextCache(const ContextCache&) = delete;
  ContextCache& operator=(const ContextCache&) = delete;
  ~ContextCache() {
    for (Entry& e : entries_) EVP_CIPHER_CTX_free(e.ctx);
  }

  // The context for key `id`, set up with `key` when this thread has none.
  // Null when OpenSSL fails.
  EVP_CIPHER_CTX* Get(std::uint64_t id, std::span<const std::uint8_t> key, bool encrypt) {
    auto hit = std::find_if(entries_.begin(), entries_.end(),
                            [id](const Entry& e) { return e.id == id; });
    if (hit == entries_.end()) {
      hit = entries_.end() - 1;  // the least recently used entry
      hit->id = 0;
      if (hit->ctx == nullptr) hit->ctx = EVP_CIPHER_CTX_new();
      if (hit->ctx == nullptr) return nullptr;
      if (EVP_CipherInit_ex(hit->ctx, EcbFor(key.size()), nullptr, key.data(), nullptr,
                            encrypt ? 1 : 0) != 1 ||
          EVP_CIPHER_CTX_set_padding(hit->ctx, 0) != 1) {
        return nullptr;
      }
      hit->id = id;
    }
    std::rotate(entries_.begin(), hit, hit + 1);
    return entries_.front().ctx;
  }

 private:
  struct Entry {
    std::uint64_t id = 0;
    EVP_CIPHER_CTX* ctx = nullptr;
  };
  std::array<Entry, SharedAesEcb::kContextsPerThread> entries_{};
};

ContextCache& ThreadCache(bool encrypt) {
  thread_local ContextCache encrypting;
  thread_local ContextCache decrypting;
  return encrypt ? encrypting : decrypting;
}

}  // namespace

Result<SharedAesEcb> SharedAesEcb::Create(std::span<const std::uint8_t> key) {
  if (EcbFor(key.size()) == nullptr) {
    return Status::InvalidArgument("AES: key must be 16, 24 or 32 bytes, got " +
                                   std::to_string(key.size()));
  }
  SharedAesEcb aes;
  aes.id_ = g_next_id.fetch_add(1, std::memory_order_relaxed);
  aes.key_size_ = key.size();
  std::copy(key.begin(), key.end(), aes.key_.begin());
  const std::span<const std::uint8_t> bytes(aes.key_.data(), aes.key_size_);
  for (bool encrypt : {true, false}) {
    if (ThreadCache(encrypt).Get(aes.id_, bytes, encrypt) == nullptr) {
      return Status::Unsupported(OpenSslError("cannot set up the cipher"));
    }
  }
  return aes;
}

SharedAesEcb::~SharedAesEcb() { OPENSSL_cleanse(key_.data(), key_.size()); }

Status SharedAesEcb::Run(bool encrypt, std::span<const std::uint8_t> in,
                         std::span<std::uint8_t> out) const {
  if (key_size_ == 0) return Status::InvalidArgument("AES: no key");
  KEX_RETURN_IF_ERROR(internal::CheckAesBuffers(in, out));
  if (in.empty()) return Status::Ok();
  EVP_CIPHER_CTX* ctx =
      ThreadCache(encrypt).Get(id_, std::span(key_.data(), key_size_), encrypt);
  if (ctx == nullptr) return Status::Unsupported(OpenSslError("cannot set up the cipher"));
  return internal::RunAesBlocks(ctx, in, out);
}

Status SharedAesEcb::Encrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  return Run(true, in, out);
}

Status SharedAesEcb::Decrypt(std::span<const std::uint8_t> in, std::span<std::uint8_t> out) const {
  return Run(false, in, out);
}

}  // namespace kex::crypto
