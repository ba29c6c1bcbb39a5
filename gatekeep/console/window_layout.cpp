#include "gatekeep/console/window_layout.h"

#include <algorithm>

namespace kex::gatekeep::console {

namespace {

constexpr int kMargin = 6;
constexpr int kGap = 2;  // between the tree and the lists
constexpr int kTop = 42;

}  // namespace

std::optional<WindowLayout> LayOutWindow(int width, int height, int list_width) {
  if (width <= 450 || height <= 360) return std::nullopt;
  WindowLayout l;
  l.list_width = list_width;
  if (width - 2 * kMargin - kGap - list_width < kMinTreeWidth) l.list_width = width - 202;
  const int lists_x = width - kMargin - l.list_width;
  l.tree = {kMargin, kTop, lists_x - kGap - kMargin, height - 32 - kTop};
  l.online_list = {lists_x, kTop, l.list_width, height - 178 - kTop};
  l.details_list = {lists_x, height - 176, l.list_width, 144};
  l.status_line = {kMargin, height - 27, width - 2 * kMargin, 24};
  l.splitter = {lists_x - 6, kTop, 6, height - 74 - kTop};
  for (int i = 0; i < 5; ++i) l.directory_buttons[i] = {kMargin + i * 32, kMargin, kButtonSize, kButtonSize};
  l.start_stop = {width - 164, kMargin, kButtonSize, kButtonSize};
  l.server_setup = {width - 132, kMargin, kButtonSize, kButtonSize};
  l.account_menu = {width - 100, kMargin, kButtonSize, kButtonSize};
  l.log_menu = {width - 68, kMargin, kButtonSize, kButtonSize};
  l.admin_menu = {width - 36, kMargin, kButtonSize, kButtonSize};
  l.online_name_column = l.list_width - 150;
  l.details_value_column = l.list_width - 156;
  return l;
}

std::optional<int> DragSplitter(int width, int mouse_x) {
  const int tree = std::max(kMinTreeWidth, mouse_x - 2);
  const int lists = width - tree - 14;
  if (lists <= kDefaultListWidth) return std::nullopt;
  return lists;
}

}  // namespace kex::gatekeep::console
