#include "common/crypto/rc2.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/hex.h"

namespace kex::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes Hex(std::string_view hex) {
  std::optional<Bytes> bytes = platform::HexDecode(hex);
  EXPECT_TRUE(bytes.has_value()) << hex;
  return bytes.value_or(Bytes());
}

Rc2Key MakeKey(const Bytes& bytes) {
  Result<Rc2Key> key = Rc2Key::Create(bytes);
  EXPECT_TRUE(key.ok()) << key.status().ToString();
  return std::move(key).value();
}

TEST(Rc2KeyTest, LegacyProviderIsAvailable) {
  const Status available = Rc2Available();
  EXPECT_TRUE(available.ok()) << available.ToString();
}

// The provider is loaded once per process, so the missing-provider case runs
// in a freshly started copy of this test program.
TEST(Rc2KeyDeathTest, MissingLegacyProviderIsReportedAsUnsupported) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        ::setenv("OPENSSL_MODULES", "/nonexistent-kex-modules", 1);
        const Status status = Rc2Key::Create(Bytes(16, 1)).status();
        const bool reported = status.code() == Status::Code::kUnsupported &&
                              status.message().find("legacy") != std::string::npos;
        std::fprintf(stderr, "%s\n", status.ToString().c_str());
        std::exit(reported ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "legacy");
}

// With a zero chain value the first CBC block is the plain block cipher, so
// the published RC2 test vectors apply to it. The 8-byte keys check that the
// effective key size follows the key length (OpenSSL's default is 128 bits).
TEST(Rc2KeyTest, FirstBlockMatchesPublishedVectors) {
  struct Case {
    const char* key;
    const char* plain;
    const char* cipher;
  };
  const Case cases[] = {
      {"ffffffffffffffff", "ffffffffffffffff", "278b27e42e2f0d49"},
      {"3000000000000000", "1000000000000001", "30649edf9be7d2c2"},
      {"88bca90e90875a7f0f79c384627bafb2", "0000000000000000", "2269552ab0f85ca6"},
  };
  for (const Case& c : cases) {
    const Rc2Key key = MakeKey(Hex(c.key));
    Bytes buffer = Hex(c.plain);
    buffer.resize(16);
    Result<std::size_t> size = key.EncryptInPlace(buffer, 8);
    ASSERT_TRUE(size.ok()) << size.status().ToString();
    EXPECT_EQ(*size, 16u);
    EXPECT_EQ(platform::HexEncode(Bytes(buffer.begin(), buffer.begin() + 8)), c.cipher) << c.key;
  }
}

TEST(Rc2KeyTest, PadsEveryLengthAndRoundTrips) {
  const Rc2Key key = MakeKey(Bytes(16, 0x5a));
  for (std::size_t length : {0, 1, 7, 8, 9, 26, 64}) {
    const std::size_t expected = (length / 8 + 1) * 8;
    EXPECT_EQ(Rc2Key::PaddedSize(length), expected);
    Bytes plain(length);
    for (std::size_t i = 0; i < length; ++i) plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
    Bytes buffer = plain;
    buffer.resize(expected);
    Result<std::size_t> size = key.EncryptInPlace(buffer, length);
    ASSERT_TRUE(size.ok()) << length << ": " << size.status().ToString();
    EXPECT_EQ(*size, expected);
    Result<std::size_t> back = key.DecryptInPlace(buffer);
    ASSERT_TRUE(back.ok()) << length << ": " << back.status().ToString();
    ASSERT_EQ(*back, length);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + static_cast<long>(length)), plain);
  }
}

TEST(Rc2KeyTest, RefusesBadKeySizesAndShortBuffers) {
  EXPECT_EQ(Rc2Key::Create(Bytes()).status().code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(Rc2Key::Create(Bytes(129, 1)).status().code(), Status::Code::kInvalidArgument);

  const Rc2Key key = MakeKey(Bytes(16, 1));
  Bytes buffer(15, 0xee);
  Result<std::size_t> size = key.EncryptInPlace(buffer, 8);  // needs 16
  EXPECT_EQ(size.status().code(), Status::Code::kInvalidArgument);
  EXPECT_EQ(buffer, Bytes(15, 0xee));
  EXPECT_EQ(key.EncryptInPlace(buffer, 16).status().code(), Status::Code::kInvalidArgument);

  for (std::size_t bad : {0, 7, 9}) {
    Bytes cipher(bad, 1);
    EXPECT_EQ(key.DecryptInPlace(cipher).status().code(), Status::Code::kInvalidArgument) << bad;
  }
}

// A 16-byte plaintext gets a whole block of padding; deciphering only its
// first two blocks shows the plaintext's own tail as the padding, which lets
// each case pick exactly which padding the decryption sees.
TEST(Rc2KeyTest, DecryptRefusesInvalidPadding) {
  const Rc2Key key = MakeKey(Bytes(16, 0x42));
  const Bytes bad_tails[] = {{0x00}, {0x09}, {0xff}, {0x05, 0x02}, {0x03, 0x04, 0x03}};
  for (const Bytes& tail : bad_tails) {
    Bytes buffer(24, 0x61);
    std::copy(tail.begin(), tail.end(), buffer.begin() + 16 - static_cast<long>(tail.size()));
    ASSERT_TRUE(key.EncryptInPlace(buffer, 16).ok());
    Bytes first_two(buffer.begin(), buffer.begin() + 16);
    Result<std::size_t> back = key.DecryptInPlace(first_two);
    EXPECT_EQ(back.status().code(), Status::Code::kCorruption) << platform::HexEncode(tail);
  }
}

}  // namespace
}  // namespace kex::crypto
