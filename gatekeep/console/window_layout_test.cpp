// The main window's geometry: the lists' width when the window narrows, the
// splitter's limits, and the controls' places at the edges.
#include "gatekeep/console/window_layout.h"

#include <gtest/gtest.h>

namespace kex::gatekeep::console {
namespace {

TEST(WindowLayoutTest, TheListsKeepTheirWidthUntilTheTreeWouldGetNarrowerThan188) {
  struct Case {
    int width, list_width;
    int want_list, want_tree;
  };
  const Case cases[] = {
      {600, 386, 386, 200},   // the defaults
      {1000, 386, 386, 600},  // a wider window widens the tree only
      {600, 398, 398, 188},   // the tree just at its minimum
      {600, 399, 398, 188},   // one more would squeeze it: the lists give way
      {800, 700, 598, 188},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, lists " + std::to_string(c.list_width));
    const std::optional<WindowLayout> l = LayOutWindow(c.width, 480, c.list_width);
    ASSERT_TRUE(l.has_value());
    EXPECT_EQ(l->list_width, c.want_list);
    EXPECT_EQ(l->tree.width, c.want_tree);
    // Margins of 6 and a gap of 2: nothing overlaps, nothing is left over.
    EXPECT_EQ(l->tree.x + l->tree.width + 2, l->online_list.x);
    EXPECT_EQ(l->online_list.x + l->online_list.width + 6, c.width);
    EXPECT_EQ(l->online_name_column, c.want_list - 150);
    EXPECT_EQ(l->details_value_column, c.want_list - 156);
  }
}

TEST(WindowLayoutTest, ControlsSitAtTheirDistancesFromTheEdges) {
  const std::optional<WindowLayout> l = LayOutWindow(700, 500, 386);
  ASSERT_TRUE(l.has_value());
  EXPECT_EQ(l->admin_menu, (Rect{664, 6, kButtonSize, kButtonSize}));
  EXPECT_EQ(l->log_menu.x, 632);
  EXPECT_EQ(l->account_menu.x, 600);
  EXPECT_EQ(l->server_setup.x, 568);
  EXPECT_EQ(l->start_stop.x, 536);
  EXPECT_EQ(l->tree, (Rect{6, 42, 700 - 12 - 2 - 386, 500 - 32 - 42}));
  EXPECT_EQ(l->online_list, (Rect{308, 42, 386, 500 - 178 - 42}));
  EXPECT_EQ(l->details_list, (Rect{308, 500 - 176, 386, 144}));
  EXPECT_EQ(l->status_line, (Rect{6, 500 - 27, 688, 24}));
  EXPECT_EQ(l->splitter, (Rect{302, 42, 6, 500 - 74 - 42}));
  for (int i = 1; i < 5; ++i) EXPECT_GT(l->directory_buttons[i].x, l->directory_buttons[i - 1].x + kButtonSize - 1);

  // Not larger than 450 x 360: the controls stay where they are.
  EXPECT_FALSE(LayOutWindow(450, 500, 386).has_value());
  EXPECT_FALSE(LayOutWindow(700, 360, 386).has_value());
  EXPECT_TRUE(LayOutWindow(451, 361, 186).has_value());
}

TEST(WindowLayoutTest, TheSplitterNeverLeavesTheLists386PixelsOrLess) {
  struct Case {
    int width, mouse_x;
    std::optional<int> want;
  };
  const Case cases[] = {
      {800, 300, 488},           // tree 298, lists the rest minus 14
      {800, 100, 598},           // the tree stays at least 188
      {800, 401, 387},
      {800, 402, std::nullopt},  // lists of exactly 386: refused
      {800, 700, std::nullopt},
      {600, 200, 388},
      {600, 202, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + " wide, mouse at " + std::to_string(c.mouse_x));
    EXPECT_EQ(DragSplitter(c.width, c.mouse_x), c.want);
  }
}

}  // namespace
}  // namespace kex::gatekeep::console
