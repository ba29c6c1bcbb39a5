#include "common/crypto/md5.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/hex.h"

namespace kex::crypto {
namespace {

TEST(Md5Test, KnownDigests) {
  struct Case {
    std::string input;
    const char* digest;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {std::string("a\0b", 3), "70350f6027bce3713f6b76473084309b"},
  };
  for (const Case& c : cases) {
    Result<Md5Digest> digest = Md5(c.input);
    ASSERT_TRUE(digest.ok()) << digest.status().ToString();
    EXPECT_EQ(platform::HexEncode(*digest), c.digest) << c.input;
  }
}

}  // namespace
}  // namespace kex::crypto
