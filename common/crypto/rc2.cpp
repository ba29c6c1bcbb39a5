#include "common/crypto/rc2.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/provider.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <mutex>
#include <string>

#include "common/crypto/openssl_error.h"
#include "common/crypto/random.h"

namespace kex::crypto {

namespace {

constexpr char kPrefix[] = "RC2";

// The library context with the legacy provider, made once and kept for the
// life of the process (OpenSSL objects that outlive main are not freed).
struct Rc2Library {
  OSSL_LIB_CTX* ctx = nullptr;
  EVP_CIPHER* cbc = nullptr;
  Status status;
};

const Rc2Library& Library() {
  static const Rc2Library* library = [] {
    auto* lib = new Rc2Library();
    lib->ctx = OSSL_LIB_CTX_new();
    if (lib->ctx == nullptr) {
      lib->status = Status::Unsupported(internal::OpenSslError(kPrefix, "no library context"));
      return lib;
    }
    if (OSSL_PROVIDER_load(lib->ctx, "legacy") == nullptr) {
      lib->status = Status::Unsupported(internal::OpenSslError(
          kPrefix,
          "OpenSSL's \"legacy\" provider cannot be loaded (is legacy.so installed, "
          "or OPENSSL_MODULES set?)"));
      return lib;
    }
    if (OSSL_PROVIDER_load(lib->ctx, "default") == nullptr) {
      lib->status = Status::Unsupported(
          internal::OpenSslError(kPrefix, "OpenSSL's \"default\" provider cannot be loaded"));
      return lib;
    }
    lib->cbc = EVP_CIPHER_fetch(lib->ctx, "RC2-CBC", nullptr);
    if (lib->cbc == nullptr) {
      lib->status = Status::Unsupported(
          internal::OpenSslError(kPrefix, "the legacy provider offers no RC2-CBC"));
    }
    return lib;
  }();
  return *library;
}

struct CtxDeleter {
  void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};
using CtxPtr = std::unique_ptr<EVP_CIPHER_CTX, CtxDeleter>;

// A context keyed with `key`, 8 x key.size() effective bits, zero chain value,
// no padding by OpenSSL (this module pads and checks padding itself).
Result<CtxPtr> MakeContext(std::span<const std::uint8_t> key, bool encrypt) {
  const Rc2Library& lib = Library();
  if (!lib.status.ok()) return lib.status;
  CtxPtr ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return Status::Unsupported(internal::OpenSslError(kPrefix, "no cipher context"));
  const int enc = encrypt ? 1 : 0;
  // The effective key bits must be in place before the key is: OpenSSL
  // expands the key when it is set.
  unsigned int key_bits = static_cast<unsigned int>(key.size() * 8);
  std::size_t key_len = key.size();
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_size_t(OSSL_CIPHER_PARAM_KEYLEN, &key_len),
      OSSL_PARAM_construct_uint(OSSL_CIPHER_PARAM_RC2_KEYBITS, &key_bits),
      OSSL_PARAM_construct_end(),
  };
  static constexpr std::uint8_t kZeroIv[Rc2Key::kBlockSize] = {};
  if (EVP_CipherInit_ex2(ctx.get(), lib.cbc, nullptr, nullptr, enc, params) != 1 ||
      EVP_CipherInit_ex2(ctx.get(), nullptr, key.data(), kZeroIv, enc, nullptr) != 1 ||
      EVP_CIPHER_CTX_set_padding(ctx.get(), 0) != 1) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "cannot set up the cipher"));
  }
  return ctx;
}

Status RunInPlace(EVP_CIPHER_CTX* ctx, std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    // A multiple of the block size that fits an int.
    const std::size_t piece = std::min<std::size_t>(size - done, std::size_t{1} << 30);
    int written = 0;
    if (EVP_CipherUpdate(ctx, data + done, &written, data + done, static_cast<int>(piece)) != 1 ||
        static_cast<std::size_t>(written) != piece) {
      return Status::Unsupported(internal::OpenSslError(kPrefix, "the cipher failed"));
    }
    done += piece;
  }
  return Status::Ok();
}

}  // namespace

Status Rc2Available() { return Library().status; }

Result<Rc2Key> Rc2Key::Create(std::span<const std::uint8_t> key) {
  if (key.empty() || key.size() > kMaxKeySize) {
    return Status::InvalidArgument("RC2: key must be 1 to 128 bytes, got " +
                                   std::to_string(key.size()));
  }
  KEX_RETURN_IF_ERROR(Rc2Available());
  return Rc2Key(key);
}

Result<Rc2Key> Rc2Key::Generate() {
  std::uint8_t key[kSessionKeySize];
  KEX_RETURN_IF_ERROR(RandomBytes(key));
  Result<Rc2Key> made = Create(key);
  OPENSSL_cleanse(key, sizeof(key));
  return made;
}

Rc2Key::~Rc2Key() {
  if (!key_.empty()) OPENSSL_cleanse(key_.data(), key_.size());
}

Result<std::size_t> Rc2Key::EncryptInPlace(std::span<std::uint8_t> buffer,
                                           std::size_t length) const {
  if (length > buffer.size()) {
    return Status::InvalidArgument("RC2: " + std::to_string(length) +
                                   " plaintext bytes in a buffer of " +
                                   std::to_string(buffer.size()));
  }
  const std::size_t padded = PaddedSize(length);
  if (padded > buffer.size()) {
    return Status::InvalidArgument("RC2: ciphertext of " + std::to_string(padded) +
                                   " bytes does not fit a buffer of " +
                                   std::to_string(buffer.size()));
  }
  Result<CtxPtr> ctx = MakeContext(key_, /*encrypt=*/true);
  if (!ctx.ok()) return ctx.status();
  const auto pad = static_cast<std::uint8_t>(padded - length);
  for (std::size_t i = length; i < padded; ++i) buffer[i] = pad;
  KEX_RETURN_IF_ERROR(RunInPlace(ctx->get(), buffer.data(), padded));
  return padded;
}

Result<std::size_t> Rc2Key::DecryptInPlace(std::span<std::uint8_t> buffer) const {
  if (buffer.empty() || buffer.size() % kBlockSize != 0) {
    return Status::InvalidArgument("RC2: ciphertext of " + std::to_string(buffer.size()) +
                                   " bytes is not a non-zero multiple of 8");
  }
  Result<CtxPtr> ctx = MakeContext(key_, /*encrypt=*/false);
  if (!ctx.ok()) return ctx.status();
  KEX_RETURN_IF_ERROR(RunInPlace(ctx->get(), buffer.data(), buffer.size()));
  const std::uint8_t pad = buffer.back();
  bool good = pad >= 1 && pad <= kBlockSize;
  for (std::size_t i = 0; good && i < pad; ++i) good = buffer[buffer.size() - 1 - i] == pad;
  if (!good) return Status::Corruption("RC2: the padding of the deciphered data is not valid");
  return buffer.size() - pad;
}

}  // namespace kex::crypto
