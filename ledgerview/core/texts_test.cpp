/*
 * Checks the text table: that keys are unique, that the generated language file returns each
 * built-in text, and the column widths and type names.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <set>

#include "common/language/language.h"
#include "ledgerview/core/event_fields.h"
#include "ledgerview/core/ledgerview_texts.h"

namespace kex::ledgerview {
namespace {

TEST(LedgerviewTexts, KeysAreUniqueAndTheLanguageFileGivesEveryText) {
  std::set<std::string_view> keys;
  // insert returns false in its second member for a key already seen, and that key is printed.
  for (const UiText& t : AllTexts()) EXPECT_TRUE(keys.insert(t.key).second) << t.key;

  // The generated file (built beside the program) loads and answers with the
  // built-in text of every key.
  language::CLanguage lang(language::LangId{0x0409}, language::LanguageBuild::kProgram, {});
  ASSERT_TRUE(lang.LoadXml(KEX_LEDGERVIEW_XML_PATH));
  for (const UiText& t : AllTexts()) EXPECT_EQ(lang.GetText(t.key), t.text) << t.key;
}

TEST(LedgerviewTexts, ColumnsAndTypes) {
  int total = 0;
  // At a width of 960 the columns sum to 958, and the ID column takes 192 of it.
  for (int c = 0; c < kColumnCount; ++c) total += ColumnWidth(static_cast<Column>(c), 960);
  EXPECT_EQ(total, 958);
  EXPECT_EQ(ColumnWidth(Column::kId, 960), 192);
  const std::pair<int, std::string> types[] = {
      {0, "System"}, {1, "Log In/Out"}, {2, "Connection"}, {3, "Account"}, {4, ""}, {-1, ""}};
  // Type values outside 0 to 3 get empty text.
  for (const auto& [value, text] : types) EXPECT_EQ(TypeText({}, value), text) << value;
}

}  // namespace
}  // namespace kex::ledgerview
