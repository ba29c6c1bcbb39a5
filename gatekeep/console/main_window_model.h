// MainWindowModel: what the console's main window shows besides the
// directory and the lists: the ten image buttons (enabled, bitmap, tooltip),
// the popup menus with their greyed and checked items, and the tray icon.
// The window asks it after every command and every batch of posted work and
// only puts the answers on screen; the commands themselves are the
// controller's.
//
// Ownership: the model reads the controller it is given, which must outlive
// it. Thread-safety: console thread only, like the controller.
#pragma once

#include <string>
#include <vector>

#include "gatekeep/console/console_controller.h"

namespace kex::gatekeep::console {

// The window's commands, by their menu identifiers.
enum class ConsoleCommand : int {
  kAlwaysOnTop = 16,  // the window-menu item
  kLogout = 32772,
  kChangePassword = 32773,
  kExit = 32774,
  kLogin = 32775,
  kExportAccount = 32776,
  kRename = 32781,
  kDelete = 32782,
  kFind = 32783,
  kMove = 32784,
  kAddArea = 32785,
  kAddClient = 32786,
  kViewInformation = 32787,
  kEdit = 32788,
  kLogSetup = 32793,
  kViewLog = 32794,
  kViewNotification = 32795,
  kImportAccount = 32796,
  kAdSetup = 32891,
  kPasswordSetup = 32892,
};

// The image buttons, by their control identifiers.
enum class ConsoleButton : int {
  kAddArea = 1024,
  kAddClient = 1025,
  kDelete = 1027,
  kEdit = 1030,
  kFind = 1032,
  kStartStop = 1007,
  kServerSetup = 1009,
  kAccountMenu = 1000,
  kLogMenu = 1010,
  kAdminMenu = 1015,
};

struct ImageButton {
  ConsoleButton id;
  int bitmap = 0;  // the picture's resource number (start/stop: 164 stopped, 165 running)
  std::string tooltip;
  bool enabled = false;
};

struct MenuItem {
  ConsoleCommand command;
  std::string text;  // may hold a '&' mnemonic and a "\t" before a key name
  bool enabled = true;
  bool checkable = false;
  bool checked = false;
  bool separator_before = false;

  bool operator==(const MenuItem&) const = default;
};
using Menu = std::vector<MenuItem>;

// The tray icon: 128 (the program's icon) while the service runs, 176 while
// it is stopped; its tooltip is the window title cut to 63 bytes.
struct TrayState {
  int icon = 176;
  std::string tooltip;
  bool running = false;
};

inline constexpr int kProgramIcon = 128;
inline constexpr int kStoppedIcon = 176;
inline constexpr std::size_t kTrayTooltipMax = 63;

class MainWindowModel {
 public:
  explicit MainWindowModel(ConsoleController& console) : console_(console) {}

  // The ten buttons in the order of the button enumeration above. While
  // locked only the administrator button is enabled; otherwise the directory
  // buttons follow the selection (ConsoleController::Buttons) and the others
  // are enabled.
  std::vector<ImageButton> ImageButtons() const;

  // The administrator menu: logged in, Logout, Change Password, Import,
  // Export (greyed unless ExportAvailable) and Exit; logged out, the login.
  // `always_on_top` is the window's state: the "Always On Top" item comes
  // before the last item of the logged-in menu and last in the logged-out
  // one, checked when on, greyed while locked; no item when its text is
  // empty.
  Menu AdminMenu(bool always_on_top);
  // The right-click menu of a tree item: a root Add A Area and Add A Client,
  // an area those and Rename, a client View/Edit, Move and Delete; empty for
  // anything else or while locked.
  Menu TreeMenu(TreeItem item) const;
  // The log menu: Log Setup, View Log (checked while the log browser runs)
  // and View Notification (greyed while the service is stopped); empty while
  // locked.
  Menu LogMenu() const;
  // The account menu: AD Setup and Password Setup.
  Menu AccountMenu() const;

  TrayState Tray() const;
  // The tree, both lists and "Always On Top" are usable only while an
  // administrator is logged in.
  bool ControlsEnabled() const { return !console_.locked(); }

 private:
  std::string T(const UiText& def) const { return Text(console_.lookup(), def); }
  ConsoleController& console_;
};

}  // namespace kex::gatekeep::console
