#include "keyledger/dialogs/password_strength.h"

#include <gtest/gtest.h>

#include <string>

namespace kex::keyledger::dialogs {
namespace {

TEST(PasswordStrengthTest, GradesAtEachBoundary) {
  struct Case {
    const char* id;
    std::string password;
    int grade;
  };
  const Case cases[] = {
      {"admin", "", 0},
      {"admin", "Ab1!cde", 1},                // all four classes, but 7 characters
      {"admin", "Ab1!cdef", 2},               // the same with 8
      {"admin", std::string(20, 'q'), 1},     // one class
      {"admin", "abcdefgh1234", 1},           // two classes
      {"admin", "Abcdefgh1234", 2},           // three classes, no special character
      {"admin", "abcdefg12!?", 2},            // a special character, but 11 characters
      {"admin", "abcdefgh12!?", 3},           // 12, three classes with a special one
      {"xxabcyy", "abcdefgh12!?", 2},         // shares "abc" with its ID
      {"ABC", "abcdefgh12!?", 3},             // the runs compare with letter case
      {"admin", "p\xC3\xA4sswort123", 3},     // a non-ASCII character counts as special
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.password);
    EXPECT_EQ(PasswordStrength(c.id, c.password), c.grade);
  }
  EXPECT_FALSE(StrongEnough(1));
  EXPECT_TRUE(StrongEnough(2));
}

TEST(PasswordStrengthTest, MeterFillAndPaint) {
  EXPECT_EQ(MeterFill(0), 0);
  EXPECT_EQ(MeterFill(1), 33);
  EXPECT_EQ(MeterFill(2), 66);
  EXPECT_EQ(MeterFill(3), 100);
  struct Case {
    int fill;
    int bar;
    uint32_t from, to;
    int end;
  };
  const Case cases[] = {
      {0, 0, 0xFFDC0000, 0xFFDC9900, 70},
      {33, 66, 0xFFDC0000, 0xFFDC9900, 70},
      {66, 132, 0xFFFF9900, 0xFFDCDC00, 150},
      {100, 200, 0xFFDCDC00, 0xFF00DC00, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fill);
    const MeterPaint p = PaintMeter(c.fill, /*enabled=*/true, 200);
    EXPECT_EQ(p.background, 0xFFC3C3C3u);
    EXPECT_EQ(p.bar_width, c.bar);
    EXPECT_EQ(p.gradient_from, c.from);
    EXPECT_EQ(p.gradient_to, c.to);
    EXPECT_EQ(p.gradient_end, c.end);
  }
  const MeterPaint off = PaintMeter(100, /*enabled=*/false, 200);
  EXPECT_EQ(off.background, 0xFFD7D7D7u);
  EXPECT_EQ(off.bar_width, 0);
}

}  // namespace
}  // namespace kex::keyledger::dialogs
