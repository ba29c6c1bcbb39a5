#include "common/crypto/sealed_box.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kex::crypto {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(SealedBoxTest, OpensOnlyWithTheRecipientsKey) {
  Result<SealKeyPair> alice = SealKeyPair::Generate();
  Result<SealKeyPair> bob = SealKeyPair::Generate();
  ASSERT_TRUE(alice.ok() && bob.ok());
  ASSERT_NE(alice->public_key(), bob->public_key());

  const Bytes plain = {1, 2, 3, 4, 5};
  Result<Bytes> box = SealTo(alice->public_key(), plain);
  ASSERT_TRUE(box.ok());
  EXPECT_EQ(box->size(), plain.size() + kSealOverhead);
  EXPECT_EQ(alice->Open(*box).value(), plain);
  EXPECT_EQ(bob->Open(*box).status().code(), Status::Code::kCorruption);
  EXPECT_EQ(alice->Open(Bytes(kSealOverhead - 1)).status().code(),
            Status::Code::kInvalidArgument);

  // Two boxes of the same bytes differ (a fresh sender key each time).
  EXPECT_NE(SealTo(alice->public_key(), plain).value(), *box);
}

}  // namespace
}  // namespace kex::crypto
