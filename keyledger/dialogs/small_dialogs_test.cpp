/*
 * Tests where the token code filter cuts and the caret it reports, which note each mode picks when
 * the lookup is empty, and that only a label with an explanation reacts to hover.
 */
#include "keyledger/dialogs/small_dialogs.h"

#include <gtest/gtest.h>

namespace kex::keyledger::dialogs {
namespace {

TEST(TokenCodeTest, EverythingFromTheFirstOtherCharacterIsCut) {
  struct Case {
    std::string typed;
    std::string kept;
    std::optional<std::size_t> caret;
  };
  // Accented UTF-8 letters are not ASCII letters, so "été" is cut at 0. The 40-character case
  // shows that the cap alone also reports a caret, here 32. Empty input cuts nothing, so it
  // reports no caret.
  const Case cases[] = {
      {"a-bc", "a", 1},
      {"Abc123", "Abc123", std::nullopt},
      {"12 34", "12", 2},
      {"-", "", 0},
      {"\xC3\xA9t\xC3\xA9", "", 0},
      {std::string(40, 'z'), std::string(32, 'z'), 32},
      {"", "", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.typed);
    std::optional<std::size_t> caret;
    EXPECT_EQ(FilterTokenCode(c.typed, &caret), c.kept);
    EXPECT_EQ(caret, c.caret);
  }
}

TEST(TokenCodeTest, TheProofNote) {
  // This lookup answers "" for every key, so each text falls back to its English default.
  const TextLookup empty = [](std::string_view) { return std::string(); };
  EXPECT_TRUE(TokenTexts(empty, false).note.starts_with("In \"Safe Mode(Boot)\""));
  EXPECT_NE(TokenTexts(empty, true).note, TokenTexts(empty, false).note);
  EXPECT_EQ(TokenTexts(empty, false).caption, "Enter Token Code");
}

TEST(ExplanationLabelTest, OnlyALabelWithAnExplanationReacts) {
  // With no explanation, set_hover(true) still leaves hover off.
  ExplanationLabel plain("", "");
  EXPECT_FALSE(plain.active());
  plain.set_hover(true);
  EXPECT_FALSE(plain.hover());

  ExplanationLabel both("first", "second");
  EXPECT_TRUE(both.active());
  both.set_hover(true);
  EXPECT_TRUE(both.hover());
  EXPECT_EQ(both.Clicked(), "first");
  EXPECT_EQ(both.Second(), std::optional<std::string>("second"));
  EXPECT_FALSE(ExplanationLabel("first", "").Second().has_value());
}

}  // namespace
}  // namespace kex::keyledger::dialogs
