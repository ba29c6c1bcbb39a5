// The geometry of the console's main window: where each control sits for a
// client area and a width of the right-hand lists, the splitter between the
// tree and the lists, and the sizes the window keeps between runs.
//
// The client area is laid out as follows (pixels):
//   - the five directory buttons side by side at the top left, from (6, 6);
//     the start/stop, Server Setup, account, log and administrator buttons
//     at the top right, 164, 132, 100, 68 and 36 from the right edge;
//   - the tree from (6, 42) down to 32 above the bottom; the lists to its
//     right, 6 from the right edge, with a 2-pixel gap between: the online
//     list from y 42 to 178 above the bottom, the details list 144 high from
//     176 above the bottom;
//   - the status line along the bottom (6 in, 27 from the bottom, 24 high).
// The lists keep their width unless the tree would become narrower than 188;
// then they take the client width minus 202.
//
// Thread-safety: pure functions and values.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

namespace kex::gatekeep::console {

inline constexpr int kMinWindowWidth = 600;
inline constexpr int kMinWindowHeight = 480;
inline constexpr int kDefaultListWidth = 386;
inline constexpr int kMinTreeWidth = 188;
// The image buttons are square.
inline constexpr int kButtonSize = 30;

// The window's sizes as stored between runs ("AS_Width", "AS_Height",
// "AS_List_Width").
struct WindowSizes {
  uint32_t width = kMinWindowWidth;
  uint32_t height = kMinWindowHeight;
  uint32_t list_width = kDefaultListWidth;

  bool operator==(const WindowSizes&) const = default;
};

struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;

  bool Contains(int px, int py) const { return px >= x && px < x + width && py >= y && py < y + height; }
  bool operator==(const Rect&) const = default;
};

struct WindowLayout {
  int list_width = 0;  // the lists' width in effect
  Rect tree;
  Rect online_list;
  Rect details_list;
  Rect status_line;
  // Where the west-east sizing cursor shows and a drag moves the splitter:
  // the 6 pixels left of the lists, from y 42 to 74 above the bottom.
  Rect splitter;
  // Add A Area, Add A Client, Delete, View/Edit, Find.
  std::array<Rect, 5> directory_buttons;
  Rect start_stop, server_setup, account_menu, log_menu, admin_menu;
  int online_name_column = 0;    // the online list's first column
  int details_value_column = 0;  // the details list's second column
};

// The layout of a client area of `width` x `height` with lists `list_width`
// wide; nullopt when the area is not larger than 450 x 360 (the controls then
// stay where they were).
std::optional<WindowLayout> LayOutWindow(int width, int height, int list_width);

// A drag of the splitter to `mouse_x` in a client area `width` wide: the
// tree becomes mouse_x - 2 wide (at least 188) and the lists take the rest
// minus 14. nullopt, and nothing changes, when the lists would get 386
// pixels or less.
std::optional<int> DragSplitter(int width, int mouse_x);

}  // namespace kex::gatekeep::console
