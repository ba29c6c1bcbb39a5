#include "common/crypto/aes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <vector>

namespace kex::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AesKeyTest, AcceptsOnlyAesKeySizes) {
  for (std::size_t size : {0, 8, 15, 17, 20, 31, 33, 64}) {
    Result<AesKey> key = AesKey::Create(Bytes(size, 1));
    ASSERT_FALSE(key.ok()) << size;
    EXPECT_EQ(key.status().code(), Status::Code::kInvalidArgument);
  }
  for (std::size_t size : {16, 24, 32}) {
    Result<AesKey> key = AesKey::Create(Bytes(size, 1));
    ASSERT_TRUE(key.ok()) << size << ": " << key.status().ToString();
    EXPECT_EQ(key->key_size(), size);
  }
}

// The contexts are set up once and reused: a CBC call must start from the
// chain value it is given, not from where the previous call left the context.
TEST(AesKeyTest, EachCbcCallStartsFromTheChainValueGiven) {
  Result<AesKey> key = AesKey::Create(Bytes(16, 7));
  ASSERT_TRUE(key.ok());
  const Bytes plain(64, 0x3c);
  std::array<std::uint8_t, 16> iv{};
  Bytes first(64);
  ASSERT_TRUE(key->EncryptCbc(plain, first, iv).ok());
  EXPECT_EQ(Bytes(iv.begin(), iv.end()), Bytes(first.end() - 16, first.end()));

  std::array<std::uint8_t, 16> iv2{};
  Bytes back(64);
  ASSERT_TRUE(key->DecryptCbc(first, back, iv2).ok());
  EXPECT_EQ(back, plain);
  EXPECT_EQ(iv2, iv);

  iv.fill(0);
  Bytes second(64);
  ASSERT_TRUE(key->EncryptCbc(plain, second, iv).ok());
  EXPECT_EQ(second, first);
}

TEST(AesKeyTest, RefusesBadBuffersWithoutWriting) {
  Result<AesKey> key = AesKey::Create(Bytes(16, 7));
  ASSERT_TRUE(key.ok());
  std::array<std::uint8_t, 16> iv{};
  Bytes out(32, 0xa5);
  EXPECT_EQ(key->EncryptEcb(Bytes(17), out).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(key->DecryptCbc(Bytes(32), std::span(out).first(31), iv).code(),
            Status::Code::kInvalidArgument);
  EXPECT_EQ(out, Bytes(32, 0xa5));
  EXPECT_EQ(iv, (std::array<std::uint8_t, 16>{}));

  Bytes buffer(48, 1);
  std::span<std::uint8_t> all(buffer);
  EXPECT_EQ(key->EncryptEcb(all.first(32), all.subspan(16)).code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(buffer, Bytes(48, 1));

  AesKey moved = std::move(key).value();
  EXPECT_EQ(key->EncryptEcb(Bytes(16), out).code(),  // NOLINT(bugprone-use-after-move)
            Status::Code::kInvalidArgument);
  EXPECT_TRUE(moved.EncryptEcb(Bytes(16), out).ok());
}

}  // namespace
}  // namespace kex::crypto
