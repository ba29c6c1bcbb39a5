/*
 * Tests the GUID text helpers: little-endian printing of the first three fields, round trips
 * through parsing, case-insensitive parsing, refusal of other shapes in step with the store's
 * IsGuidText, and the 16-byte rule for raw values.
 */
#include "keyledger/directory/guid_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace kex::keyledger::directory {
namespace {

TEST(GuidTextTest, PrintsFieldsOneToThreeLittleEndian) {
  struct Case {
    const char* what;
    Guid bytes;
    const char* text;
  };
  // Bytes 01 23 45 67 print as 67452301 and bytes 89 AB print as AB89, which shows the swap in the
  // first three fields; the last eight bytes stay in order.
  const Case cases[] = {
      {"counting bytes",
       {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF},
       "{67452301-AB89-EFCD-0123-456789ABCDEF}"},
      {"all zero", {}, "{00000000-0000-0000-0000-000000000000}"},
      {"all 0xFF",
       {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
       "{FFFFFFFF-FFFF-FFFF-FFFF-FFFFFFFFFFFF}"},
      {"filter-special bytes",
       {0x28, 0x29, 0x2A, 0x5C, 0x00, 0x0A, 0x80, 0x7F, 0x5C, 0x2A, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05},
       "{5C2A2928-0A00-7F80-5C2A-000102030405}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(GuidText(c.bytes), c.text);
    const std::optional<Guid> back = ParseGuidText(c.text);
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, c.bytes);
  }
}

TEST(GuidTextTest, ParsesEitherCaseAndRefusesOtherShapes) {
  const Guid counting = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF,
                         0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  struct Case {
    const char* text;
    std::optional<Guid> guid;
  };
  // Each refused case differs from a valid text in one way: the braces, the length, a digit, a
  // dash position, padding, or a non-hex character.
  const Case cases[] = {
      {"{67452301-ab89-efcd-0123-456789abcdef}", counting},
      {"{67452301-Ab89-eFcD-0123-456789aBcDeF}", counting},
      {"67452301-AB89-EFCD-0123-456789ABCDEF", std::nullopt},      // no braces
      {"{67452301-AB89-EFCD-0123-456789ABCDEF", std::nullopt},     // 37 characters
      {"{67452301-AB89-EFCD-0123-456789ABCDE}", std::nullopt},     // a digit short
      {"{67452301-AB89-EFCD-0123-456789ABCDEF0}", std::nullopt},   // a digit too many
      {"{67452301-AB89-EFCD-0123-456789ABCDEG}", std::nullopt},    // not hex
      {"{67452301AB89-EFCD-0123-456789ABCDEF0}", std::nullopt},    // dash moved
      {"{67452301-AB89-EFCD-0123-456789ABCDEF} ", std::nullopt},   // trailing space
      {"(67452301-AB89-EFCD-0123-456789ABCDEF)", std::nullopt},    // other brackets
      {"{ 7452301-AB89-EFCD-0123-456789ABCDEF}", std::nullopt},    // space as a digit
      {"{+7452301-AB89-EFCD-0123-456789ABCDEF}", std::nullopt},    // sign as a digit
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ParseGuidText(c.text), c.guid);
    // IsGuidText must agree with ParseGuidText on every case, so the cheap check and the parser
    // cannot drift apart.
    EXPECT_EQ(IsGuidText(c.text), c.guid.has_value());
  }
}

TEST(GuidTextTest, RawValueMustBeSixteenBytes) {
  const std::vector<uint8_t> raw(16, 0xAB);
  ASSERT_TRUE(GuidFromBytes(raw).has_value());
  // Every byte is 0xAB, so the swapped field order leaves the printed text unchanged.
  EXPECT_EQ(GuidText(*GuidFromBytes(raw)), "{ABABABAB-ABAB-ABAB-ABAB-ABABABABABAB}");
  // Sizes on either side of 16, and 36 (the length of the text without braces), are all refused as
  // raw values.
  for (std::size_t size : {0, 15, 17, 36}) {
    SCOPED_TRACE(size);
    EXPECT_FALSE(GuidFromBytes(std::vector<uint8_t>(size, 1)).has_value());
  }
}

}  // namespace
}  // namespace kex::keyledger::directory
