#include "common/crypto/shared_aes_ecb.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "common/crypto/aes.h"

namespace kex::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SharedAesEcbTest, AcceptsOnlyAesKeySizes) {
  for (std::size_t size : {0, 15, 17, 33}) {
    EXPECT_EQ(SharedAesEcb::Create(Bytes(size, 1)).status().code(),
              Status::Code::kInvalidArgument)
        << size;
  }
}

// More keys than a thread keeps contexts for, used in turn: each call must
// still run with its own key, as an AesKey does.
TEST(SharedAesEcbTest, AgreesWithAesKeyAcrossMoreKeysThanTheCacheHolds) {
  constexpr std::size_t kKeys = SharedAesEcb::kContextsPerThread + 2;
  std::vector<SharedAesEcb> shared;
  std::vector<AesKey> reference;
  for (std::size_t i = 0; i < kKeys; ++i) {
    const Bytes key(i % 3 == 0 ? 16 : i % 3 == 1 ? 24 : 32, static_cast<std::uint8_t>(i + 1));
    shared.push_back(SharedAesEcb::Create(key).value());
    reference.push_back(AesKey::Create(key).value());
  }
  Bytes plain(64);
  for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i);
  for (int round = 0; round < 3; ++round) {
    for (std::size_t i = 0; i < kKeys; ++i) {
      Bytes want(64), got(64), back(64);
      ASSERT_TRUE(reference[i].EncryptEcb(plain, want).ok());
      ASSERT_TRUE(shared[i].Encrypt(plain, got).ok());
      EXPECT_EQ(got, want) << "key " << i << ", round " << round;
      ASSERT_TRUE(shared[i].Decrypt(got, back).ok());
      EXPECT_EQ(back, plain) << "key " << i << ", round " << round;
    }
  }
}

}  // namespace
}  // namespace kex::crypto
