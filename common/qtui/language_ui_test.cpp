#include "common/qtui/language_ui.h"

#include <gtest/gtest.h>

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>
#include <map>

#include "common/language/language_ids.h"

namespace kex::qtui {
namespace {

using language::FontForCode;
using language::FontWithFace;
using language::LanguageFont;

TEST(LanguageUiTest, QtFontFollowsTheLanguageFont) {
  struct Case {
    LanguageFont font;
    QString family;
    int pixel_size;  // -1: Qt's default size kept
    int weight;
  };
  LanguageFont cell_height = FontWithFace("Tahoma");
  cell_height.height = 16;
  LanguageFont no_height = FontWithFace("Tahoma");
  no_height.height = 0;
  const Case cases[] = {
      {FontForCode("EN"), "Arial", 12, 500},
      {FontForCode("JPN"), "MS UI Gothic", 12, 300},
      {FontForCode("TC"), QString::fromUtf8("\xE6\x96\xB0\xE7\xB4\xB0\xE6\x98\x8E\xE9\xAB\x94"), 12, 500},
      {cell_height, "Tahoma", 16, 500},
      {no_height, "Tahoma", -1, 500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.font.face);
    const QFont font = ToQFont(c.font);
    EXPECT_EQ(font.family(), c.family);
    EXPECT_EQ(font.pixelSize(), c.pixel_size);
    EXPECT_EQ(font.weight(), c.weight);
  }
}

TEST(LanguageUiTest, ApplyReachesChildrenAndCanBeUndone) {
  QWidget window;
  auto* button = new QPushButton("OK", &window);

  ApplyLanguage(window, FontForCode("JPN"), /*right_to_left=*/true);
  EXPECT_EQ(button->font().family(), "MS UI Gothic");
  EXPECT_EQ(button->font().pixelSize(), 12);
  EXPECT_EQ(button->font().weight(), QFont::Light);
  EXPECT_EQ(button->layoutDirection(), Qt::RightToLeft);

  ApplyLanguage(window, FontForCode("EN"), /*right_to_left=*/false);
  EXPECT_EQ(button->font().family(), "Arial");
  EXPECT_EQ(button->font().weight(), QFont::Medium);
  EXPECT_EQ(button->layoutDirection(), Qt::LeftToRight);
}

TEST(LanguageUiTest, ApplyTakesDirectionFromTheLanguageObject) {
  const struct {
    language::LangId system;
    Qt::LayoutDirection direction;
  } cases[] = {
      {language::MakeLangId(1, 1), Qt::RightToLeft},   // Arabic
      {language::MakeLangId(13, 1), Qt::RightToLeft},  // Hebrew
      {language::MakeLangId(7, 1), Qt::LeftToRight},   // German
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.system);
    language::CLanguage lang(c.system, language::LanguageBuild::kProgram, {});
    QWidget window;
    ApplyLanguage(window, lang);
    EXPECT_EQ(window.layoutDirection(), c.direction);
  }
}

TEST(LanguageUiTest, SetWidgetTextPicksTheRightProperty) {
  const language::UiText def{"IDS_OK", 1, "OK"};
  std::map<std::string, std::string, std::less<>> table{{"IDS_OK", "Bien"}};
  const language::TextLookup lookup = [&](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };

  QWidget window;
  QPushButton button(&window);
  QLabel label(&window);
  QLineEdit edit(&window);
  QGroupBox group(&window);
  ASSERT_TRUE(SetWidgetText(button, lookup, def));
  ASSERT_TRUE(SetWidgetText(label, lookup, def));
  ASSERT_TRUE(SetWidgetText(edit, lookup, def));
  ASSERT_TRUE(SetWidgetText(group, lookup, def));
  ASSERT_TRUE(SetWidgetText(window, lookup, def));
  EXPECT_EQ(button.text(), "Bien");
  EXPECT_EQ(label.text(), "Bien");
  EXPECT_EQ(edit.text(), "Bien");
  EXPECT_EQ(group.title(), "Bien");
  EXPECT_EQ(window.windowTitle(), "Bien");

  // An empty language text falls back to the built-in one.
  table["IDS_OK"] = "";
  ASSERT_TRUE(SetWidgetText(button, lookup, def));
  EXPECT_EQ(button.text(), "OK");

  // A plain child widget shows no text: nothing is set.
  QWidget plain(&window);
  EXPECT_FALSE(SetWidgetText(plain, lookup, def));
  EXPECT_TRUE(plain.windowTitle().isEmpty());
}

}  // namespace
}  // namespace kex::qtui
