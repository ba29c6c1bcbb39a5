/*
 * Checks MakePassData byte for byte against a frame put together by hand at the offsets that
 * frames.h asserts. Every byte not set here must be zero.
 */
#include "gatekeep/protocol/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

namespace kex::gatekeep::protocol {
namespace {

using Bytes = std::vector<std::uint8_t>;

template <class T>
Bytes BytesOf(const T& value) {
  const auto* p = reinterpret_cast<const std::uint8_t*>(&value);
  return Bytes(p, p + sizeof(T));
}

void Put(Bytes& bytes, std::size_t offset, const Bytes& values) {
  std::copy(values.begin(), values.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset));
}

const platform::SystemTime kNow{2024, 2, 4, 29, 23, 59, 58, 999};
// kNow as eight little-endian 16-bit fields.
const Bytes kNowBytes = {0xe8, 0x07, 2, 0, 4, 0, 29, 0, 23, 0, 59, 0, 58, 0, 0xe7, 0x03};

TEST(FramesTest, MakePassDataFillsTheServerDefaults) {
  Bytes want(kFrameSize, 0);
  Put(want, 0, kNowBytes);
  // -7 as a 16-bit little-endian value is f9 ff, and 8300 is 0x206c, stored as 6c 20.
  Put(want, 36, {0xf9, 0xff});               // result -7
  Put(want, 38, {0x6c, 0x20});               // version 8300
  Put(want, 448, {0xff, 0xff, 0xff, 0xff});  // dvrId -1
  Put(want, 456, kNowBytes);                 // time2
  // Compares the whole 512-byte image, so any stray nonzero byte fails the test.
  EXPECT_EQ(BytesOf(MakePassData(kNow)), want);
}

}  // namespace
}  // namespace kex::gatekeep::protocol
