// RsaKeyPair: an RSA key pair (the exchange key of a key container), kept as
// PEM text in PKCS#8 form, with PKCS#1 v1.5 encryption under the public half
// and decryption with the private half.
//
// Copies share the same immutable OpenSSL key (reference-counted).
//
// Thread-safety: an immutable value; use it from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/status.h"

struct evp_pkey_st;  // OpenSSL's EVP_PKEY

namespace kex::crypto {

class RsaKeyPair {
 public:
  // A new key pair with a modulus of `bits` bits (512 to 16384) and public
  // exponent 65537.
  static Result<RsaKeyPair> Generate(unsigned bits);
  // The RSA private key in the first PEM block of `pem` (PKCS#8
  // "PRIVATE KEY" or the older "RSA PRIVATE KEY"). Encrypted keys are refused
  // (no pass phrase is asked for). InvalidArgument when `pem` holds no
  // readable RSA private key.
  static Result<RsaKeyPair> FromPem(std::string_view pem);

  RsaKeyPair(const RsaKeyPair& other);
  RsaKeyPair& operator=(const RsaKeyPair& other);
  RsaKeyPair(RsaKeyPair&& other) noexcept;
  RsaKeyPair& operator=(RsaKeyPair&& other) noexcept;
  ~RsaKeyPair();

  // The size of the modulus in bits and in bytes (the ciphertext size).
  int bits() const;
  std::size_t size() const;

  // The private key as unencrypted PKCS#8, in PEM and in DER form.
  Result<std::string> ToPem() const;
  Result<std::vector<std::uint8_t>> ToDer() const;

  // PKCS#1 v1.5 (block type 2) encryption: size() bytes, big-endian.
  // InvalidArgument when `plain` is longer than size() - 11.
  Result<std::vector<std::uint8_t>> EncryptPkcs1(std::span<const std::uint8_t> plain) const;
  // The inverse. InvalidArgument when `cipher` is not size() bytes;
  // Corruption when it does not decrypt to a well-formed block.
  Result<std::vector<std::uint8_t>> DecryptPkcs1(std::span<const std::uint8_t> cipher) const;

 private:
  explicit RsaKeyPair(evp_pkey_st* key) : key_(key) {}

  evp_pkey_st* key_ = nullptr;  // owned reference
};

}  // namespace kex::crypto
