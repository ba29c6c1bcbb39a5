#include "platform/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kex::platform::text {
namespace {

TEST(TextTest, CompareIgnoreCase) {
  struct Case {
    const char* a;
    const char* b;
    int sign;
  } cases[] = {
      {"Admin", "ADMIN", 0},
      {"admin", "admin1", -1},
      {"b", "A", 1},
      {"Ärger", "äRGER", 0},        // Latin-1 range
      {"МОСКВА", "москва", 0},      // Cyrillic
      {"ΣΟΦΙΑ", "σοφια", 0},        // Greek
      {"Ⱥ", "ⱥ", 0},                // case partners of different UTF-8 lengths
      {"\xC4", "\xE4", -1},         // not UTF-8: bytes compare as they are, unfolded
      {"A\xFF", "a\xFF", 0},        // ASCII still folds next to a stray byte
      {"", "", 0},
  };
  for (const Case& c : cases) {
    const int r = CompareIgnoreCase(c.a, c.b);
    EXPECT_EQ((r > 0) - (r < 0), c.sign) << c.a << " vs " << c.b;
    EXPECT_EQ(EqualsIgnoreCase(c.a, c.b), c.sign == 0) << c.a << " vs " << c.b;
  }
}

TEST(TextTest, CaseCopies) {
  EXPECT_EQ(ToLower("Supervisor ÄÖÜ Ж"), "supervisor äöü ж");
  EXPECT_EQ(ToUpper("guest äöü ж"), "GUEST ÄÖÜ Ж");
  EXPECT_EQ(ToUpper("ⱥ"), "Ⱥ");  // 3 bytes become 2
  EXPECT_EQ(ToLower("X\xFFY"), "x\xFFy");
  EXPECT_TRUE(IsValidUtf8("äöü"));
  EXPECT_FALSE(IsValidUtf8("\xC0\xAF"));      // overlong
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(IsValidUtf8("\xE4\xB8"));      // cut short
}

TEST(TextTest, FieldViewNeverReadsPastTheField) {
  const char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(FieldView(unterminated), "abcd");
  const char terminated[6] = {'i', 'd', '\0', 'x', 'y', 'z'};
  EXPECT_EQ(FieldView(terminated), "id");
}

TEST(TextTest, CopyToFieldCutsWholeCharactersAndTerminates) {
  struct Case {
    const char* src;
    std::size_t size;
    const char* expected;
  } cases[] = {
      {"abc", 4, "abc"},
      {"abcd", 4, "abc"},
      {"aä", 3, "a"},     // "ä" needs 2 bytes, only 1 is left before the NUL
      {"aä", 4, "aä"},
      {"", 1, ""},
      {"abc", 1, ""},
  };
  for (const Case& c : cases) {
    char field[8];
    std::memset(field, 'X', sizeof field);
    const std::size_t n = CopyToField(field, c.size, c.src);
    EXPECT_EQ(std::string(field), c.expected) << c.src << " into " << c.size;
    EXPECT_EQ(n, std::strlen(c.expected));
    for (std::size_t i = n; i < c.size; ++i) EXPECT_EQ(field[i], '\0') << "byte " << i;
    EXPECT_EQ(field[c.size], 'X') << "wrote past the field";
  }
  char untouched = 'X';
  EXPECT_EQ(CopyToField(&untouched, 0, "abc"), 0u);
  EXPECT_EQ(untouched, 'X');
}

}  // namespace
}  // namespace kex::platform::text
