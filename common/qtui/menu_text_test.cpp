#include "common/qtui/menu_text.h"

#include <gtest/gtest.h>

#include <QAction>

namespace kex::qtui {
namespace {

TEST(MenuTextTest, SplitsTextAndShortcut) {
  const struct {
    std::string_view menu;
    QString text;
    QKeySequence shortcut;
  } cases[] = {
      {"&Open...\tCtrl+O", "&Open...", QKeySequence(Qt::CTRL | Qt::Key_O)},
      {"&Filter... \tCtrl+F", "&Filter...", QKeySequence(Qt::CTRL | Qt::Key_F)},
      {"Reload\tF5", "Reload", QKeySequence(Qt::Key_F5)},
      {"Save &As\tCtrl+Shift+S", "Save &As", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
      {"E&xit", "E&xit", QKeySequence()},
      {"", "", QKeySequence()},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.menu));
    const MenuText parts = SplitMenuText(c.menu);
    EXPECT_EQ(parts.text, c.text);
    EXPECT_EQ(parts.shortcut, c.shortcut);
  }
}

TEST(MenuTextTest, ApplyReplacesTextAndShortcut) {
  QAction action("old");
  action.setShortcut(QKeySequence(Qt::Key_F1));
  ApplyMenuText(action, "&Print...\tCtrl+P");
  EXPECT_EQ(action.text(), "&Print...");
  EXPECT_EQ(action.shortcut(), QKeySequence(Qt::CTRL | Qt::Key_P));
  // A language text without a shortcut removes the old one.
  ApplyMenuText(action, "Imprimer");
  EXPECT_EQ(action.text(), "Imprimer");
  EXPECT_TRUE(action.shortcut().isEmpty());
}

TEST(MenuTextTest, FileFilterInQtForm) {
  const struct {
    std::string_view filter;
    QString qt;
  } cases[] = {
      {"A|*.mdb|B|*.*||", "A (*.mdb);;B (*)"},
      {"Event Log Files (*.mdb)|*.mdb|All Files (*.*)|*.*||", "Event Log Files (*.mdb);;All Files (*)"},
      {"Logs|*.mdb;*.bak||", "Logs (*.mdb *.bak)"},
      {"A|*.mdb", "A (*.mdb)"},
      {"A|*.mdb|Dangling", "A (*.mdb)"},
      {"Anything||", "Anything (*)"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.filter));
    EXPECT_EQ(QtFileFilter(c.filter), c.qt);
  }
}

}  // namespace
}  // namespace kex::qtui
