#include "common/crypto/rsa_key.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace kex::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

// One key pair for the whole suite: generating keys is slow.
const RsaKeyPair& TestKey() {
  static const RsaKeyPair* key = [] {
    Result<RsaKeyPair> made = RsaKeyPair::Generate(1024);
    EXPECT_TRUE(made.ok()) << made.status().ToString();
    return new RsaKeyPair(std::move(made).value());
  }();
  return *key;
}

TEST(RsaKeyPairTest, GeneratesTheRequestedSizeAndRoundTripsPkcs8Pem) {
  const RsaKeyPair& key = TestKey();
  EXPECT_EQ(key.bits(), 1024);
  EXPECT_EQ(key.size(), 128u);

  Result<std::string> pem = key.ToPem();
  ASSERT_TRUE(pem.ok()) << pem.status().ToString();
  EXPECT_EQ(pem->rfind("-----BEGIN PRIVATE KEY-----\n", 0), 0u) << *pem;

  Result<RsaKeyPair> loaded = RsaKeyPair::FromPem(*pem);
  ASSERT_TRUE(loaded.ok()) << loaded.status().ToString();
  EXPECT_EQ(loaded->ToDer().value(), key.ToDer().value());
}

TEST(RsaKeyPairTest, FromPemRefusesWhatIsNoRsaPrivateKey) {
  const std::string pem = TestKey().ToPem().value();
  const std::string inputs[] = {
      "",
      "not a key",
      pem.substr(0, pem.size() / 2),
      // A P-256 key: a private key, but no RSA key.
      "-----BEGIN PRIVATE KEY-----\n"
      "MIGHAgEAMBMGByqGSM49AgEGCCqGSM49AwEHBG0wawIBAQQgMznG07sSLz04wfDN\n"
      "rvxmdwJZnzLlDREVdt/aTl62CGmhRANCAATTyYyIU4+/vopgwYYRYpPdGZX9L5H3\n"
      "gnD14IBrBLuXQKGJRmNg4mPm8eRdG/EmgRWEUwsWXID3wge/87Rl7CdW\n"
      "-----END PRIVATE KEY-----\n",
  };
  for (const std::string& input : inputs) {
    Result<RsaKeyPair> key = RsaKeyPair::FromPem(input);
    EXPECT_EQ(key.status().code(), Status::Code::kInvalidArgument) << input;
  }
}

TEST(RsaKeyPairTest, Pkcs1RoundTripAndLimits) {
  const RsaKeyPair& key = TestKey();
  const Bytes plain(16, 0xa5);
  Result<Bytes> cipher = key.EncryptPkcs1(plain);
  ASSERT_TRUE(cipher.ok()) << cipher.status().ToString();
  ASSERT_EQ(cipher->size(), 128u);
  // Block type 2 padding is random: the same input enciphers differently.
  EXPECT_NE(key.EncryptPkcs1(plain).value(), *cipher);

  Result<Bytes> back = key.DecryptPkcs1(*cipher);
  ASSERT_TRUE(back.ok()) << back.status().ToString();
  EXPECT_EQ(*back, plain);

  EXPECT_TRUE(key.EncryptPkcs1(Bytes(117, 1)).ok());
  EXPECT_EQ(key.EncryptPkcs1(Bytes(118, 1)).status().code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(key.DecryptPkcs1(Bytes(127, 1)).status().code(), Status::Code::kInvalidArgument);
}

TEST(RsaKeyPairTest, AnotherKeyCannotDecrypt) {
  Result<RsaKeyPair> other = RsaKeyPair::Generate(1024);
  ASSERT_TRUE(other.ok());
  const Bytes cipher = TestKey().EncryptPkcs1(Bytes(16, 3)).value();
  EXPECT_EQ(other->DecryptPkcs1(cipher).status().code(), Status::Code::kCorruption);
}

}  // namespace
}  // namespace kex::crypto
