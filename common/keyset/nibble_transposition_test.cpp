#include "common/keyset/nibble_transposition.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace kex {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(TransposeNibblesTest, SwapsInnerNibblesOfEachPairAndIsItsOwnInverse) {
  struct Case {
    Bytes plain;
    Bytes transposed;
  };
  const Case cases[] = {
      {{0x01, 0x23}, {0x02, 0x13}},
      {{0x01, 0x23, 0x45}, {0x02, 0x13, 0x45}},  // odd trailing byte kept
      {{0xab, 0xcd, 0xef, 0x10}, {0xac, 0xbd, 0xe1, 0xf0}},
      {{0x7f}, {0x7f}},
      {{}, {}},
  };
  for (const Case& c : cases) {
    Bytes data = c.plain;
    TransposeNibbles(data);
    EXPECT_EQ(data, c.transposed);
    TransposeNibbles(data);
    EXPECT_EQ(data, c.plain);
  }
}

}  // namespace
}  // namespace kex
