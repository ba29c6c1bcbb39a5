#include "common/crypto/md5.h"

#include <openssl/evp.h>

#include "common/crypto/openssl_error.h"

namespace kex::crypto {

Result<Md5Digest> Md5(std::span<const std::uint8_t> data) {
  Md5Digest digest{};
  unsigned int size = 0;
  if (EVP_Digest(data.data(), data.size(), digest.data(), &size, EVP_md5(), nullptr) != 1 ||
      size != digest.size()) {
    return Status::Unsupported(internal::OpenSslError("MD5", "the digest failed"));
  }
  return digest;
}

Result<Md5Digest> Md5(std::string_view data) {
  return Md5(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()),
                                           data.size()));
}

}  // namespace kex::crypto
