#include "common/crypto/rsa_key.h"

#include <openssl/bio.h>
#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <climits>
#include <memory>
#include <utility>

#include "common/crypto/openssl_error.h"

namespace kex::crypto {

namespace {

constexpr char kPrefix[] = "RSA";

struct BioDeleter {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct PkeyCtxDeleter {
  void operator()(EVP_PKEY_CTX* ctx) const { EVP_PKEY_CTX_free(ctx); }
};
using BioPtr = std::unique_ptr<BIO, BioDeleter>;
using PkeyCtxPtr = std::unique_ptr<EVP_PKEY_CTX, PkeyCtxDeleter>;

// Refuses to ask for a pass phrase: keys of this suite are never encrypted.
int NoPassPhrase(char* /*buf*/, int /*size*/, int /*rwflag*/, void* /*u*/) { return -1; }

// The bytes written into a memory BIO.
std::string BioBytes(BIO* bio) {
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio, &data);  // NOLINT(runtime/int): OpenSSL's type
  return size > 0 ? std::string(data, static_cast<std::size_t>(size)) : std::string();
}

}  // namespace

Result<RsaKeyPair> RsaKeyPair::Generate(unsigned bits) {
  if (bits < 512 || bits > 16384) {
    return Status::InvalidArgument("RSA: key size of " + std::to_string(bits) +
                                   " bits is out of range");
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr));
  EVP_PKEY* key = nullptr;
  if (!ctx || EVP_PKEY_keygen_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_keygen_bits(ctx.get(), static_cast<int>(bits)) != 1 ||
      EVP_PKEY_generate(ctx.get(), &key) != 1) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "cannot generate a key pair"));
  }
  return RsaKeyPair(key);
}

Result<RsaKeyPair> RsaKeyPair::FromPem(std::string_view pem) {
  if (pem.size() > INT_MAX) return Status::InvalidArgument("RSA: PEM text too long");
  BioPtr bio(BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size())));
  if (!bio) return Status::Unsupported(internal::OpenSslError(kPrefix, "no memory buffer"));
  EVP_PKEY* key = PEM_read_bio_PrivateKey(bio.get(), nullptr, NoPassPhrase, nullptr);
  if (key == nullptr) {
    return Status::InvalidArgument(internal::OpenSslError(kPrefix, "no readable private key"));
  }
  RsaKeyPair pair(key);
  if (EVP_PKEY_get_base_id(key) != EVP_PKEY_RSA) {
    return Status::InvalidArgument("RSA: the private key is not an RSA key");
  }
  return pair;
}

RsaKeyPair::RsaKeyPair(const RsaKeyPair& other) : key_(other.key_) {
  if (key_ != nullptr) EVP_PKEY_up_ref(key_);
}

RsaKeyPair& RsaKeyPair::operator=(const RsaKeyPair& other) {
  if (this != &other) {
    if (other.key_ != nullptr) EVP_PKEY_up_ref(other.key_);
    EVP_PKEY_free(key_);
    key_ = other.key_;
  }
  return *this;
}

RsaKeyPair::RsaKeyPair(RsaKeyPair&& other) noexcept : key_(std::exchange(other.key_, nullptr)) {}

RsaKeyPair& RsaKeyPair::operator=(RsaKeyPair&& other) noexcept {
  if (this != &other) {
    EVP_PKEY_free(key_);
    key_ = std::exchange(other.key_, nullptr);
  }
  return *this;
}

RsaKeyPair::~RsaKeyPair() { EVP_PKEY_free(key_); }

int RsaKeyPair::bits() const { return key_ != nullptr ? EVP_PKEY_get_bits(key_) : 0; }

std::size_t RsaKeyPair::size() const {
  const int size = key_ != nullptr ? EVP_PKEY_get_size(key_) : 0;
  return size > 0 ? static_cast<std::size_t>(size) : 0;
}

Result<std::string> RsaKeyPair::ToPem() const {
  if (key_ == nullptr) return Status::InvalidArgument("RSA: the key was moved away");
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      PEM_write_bio_PKCS8PrivateKey(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "cannot write PKCS#8 PEM"));
  }
  std::string pem = BioBytes(bio.get());
  return pem;
}

Result<std::vector<std::uint8_t>> RsaKeyPair::ToDer() const {
  if (key_ == nullptr) return Status::InvalidArgument("RSA: the key was moved away");
  BioPtr bio(BIO_new(BIO_s_mem()));
  if (!bio ||
      i2d_PKCS8PrivateKey_bio(bio.get(), key_, nullptr, nullptr, 0, nullptr, nullptr) != 1) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "cannot write PKCS#8 DER"));
  }
  const std::string der = BioBytes(bio.get());
  std::vector<std::uint8_t> out(der.begin(), der.end());
  return out;
}

Result<std::vector<std::uint8_t>> RsaKeyPair::EncryptPkcs1(
    std::span<const std::uint8_t> plain) const {
  if (key_ == nullptr) return Status::InvalidArgument("RSA: the key was moved away");
  if (plain.size() + 11 > size()) {
    return Status::InvalidArgument("RSA: " + std::to_string(plain.size()) +
                                   " bytes are too many for PKCS#1 v1.5 with a " +
                                   std::to_string(bits()) + "-bit key");
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
  std::vector<std::uint8_t> out(size());
  std::size_t out_len = out.size();
  if (!ctx || EVP_PKEY_encrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1 ||
      EVP_PKEY_encrypt(ctx.get(), out.data(), &out_len, plain.data(), plain.size()) != 1 ||
      out_len != out.size()) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "encryption failed"));
  }
  return out;
}

Result<std::vector<std::uint8_t>> RsaKeyPair::DecryptPkcs1(
    std::span<const std::uint8_t> cipher) const {
  if (key_ == nullptr) return Status::InvalidArgument("RSA: the key was moved away");
  if (cipher.size() != size()) {
    return Status::InvalidArgument("RSA: ciphertext of " + std::to_string(cipher.size()) +
                                   " bytes for a key of " + std::to_string(size()) + " bytes");
  }
  PkeyCtxPtr ctx(EVP_PKEY_CTX_new_from_pkey(nullptr, key_, nullptr));
  if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) != 1 ||
      EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) != 1) {
    return Status::Unsupported(internal::OpenSslError(kPrefix, "cannot set up decryption"));
  }
  // Newer OpenSSL releases answer a malformed block with random bytes
  // ("implicit rejection") instead of an error; this caller wants the error.
  // Releases that do not know the parameter ignore it.
  unsigned int implicit_rejection = 0;
  const OSSL_PARAM params[] = {
      OSSL_PARAM_construct_uint("implicit-rejection", &implicit_rejection),
      OSSL_PARAM_construct_end(),
  };
  EVP_PKEY_CTX_set_params(ctx.get(), params);
  std::vector<std::uint8_t> out(size());
  std::size_t out_len = out.size();
  if (EVP_PKEY_decrypt(ctx.get(), out.data(), &out_len, cipher.data(), cipher.size()) != 1) {
    OPENSSL_cleanse(out.data(), out.size());
    return Status::Corruption(internal::OpenSslError(kPrefix, "the block does not decrypt"));
  }
  out.resize(out_len);
  return out;
}

}  // namespace kex::crypto
