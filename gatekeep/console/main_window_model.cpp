/*
 * Turns the controller's state into what the main window draws: the button states, the popup menus
 * and the tray icon. Each method reads the controller afresh (lock, running service, directory
 * selection, text lookup) and builds a new value without keeping any state, so the calls can come
 * in any order. Every text goes through T, which resolves a UiText through the controller's
 * lookup.
 */
#include "gatekeep/console/main_window_model.h"

#include "platform/text.h"

namespace kex::gatekeep::console {

std::vector<ImageButton> MainWindowModel::ImageButtons() const {
  // Start/stop and the three menu buttons follow the lock; the directory buttons take the
  // controller's own flags; and the administrator button is always enabled.
  const bool unlocked = !console_.locked();
  const DirectoryButtons dir = console_.Buttons();
  const bool running = console_.running();
  return {
      {ConsoleButton::kAddArea, 167, T(texts::kTipAddArea), dir.add_area},
      {ConsoleButton::kAddClient, 168, T(texts::kTipAddClient), dir.add_client},
      {ConsoleButton::kDelete, 170, T(texts::kTipDelete), dir.remove},
      {ConsoleButton::kEdit, 171, T(texts::kTipEdit), dir.edit},
      {ConsoleButton::kFind, 169, T(texts::kTipFind), dir.find},
      {ConsoleButton::kStartStop, running ? 165 : 164, T(running ? texts::kTipStop : texts::kTipStart), unlocked},
      {ConsoleButton::kServerSetup, 163, T(texts::kButtonSetup), unlocked},
      {ConsoleButton::kAccountMenu, 162, T(texts::kButtonAccounts), unlocked},
      {ConsoleButton::kLogMenu, 174, T(texts::kButtonLog), unlocked},
      {ConsoleButton::kAdminMenu, 161, T(texts::kTipExit), true},
  };
}

Menu MainWindowModel::AdminMenu(bool always_on_top) {
  Menu menu;
  if (console_.locked()) {
    menu.push_back({ConsoleCommand::kLogin, T(texts::kMenuLogin)});
  } else {
    // The language's "Exit" takes the template's mnemonic after a tab.
    const std::string exit_text = console_.lookup() ? console_.lookup()(texts::kMenuExit.key) : std::string();
    menu.push_back({ConsoleCommand::kLogout, T(texts::kMenuLogout)});
    menu.push_back({ConsoleCommand::kChangePassword, T(texts::kMenuChangePassword)});
    menu.push_back({ConsoleCommand::kImportAccount, T(texts::kMenuImport)});
    menu.push_back({ConsoleCommand::kExportAccount, T(texts::kMenuExport), console_.ExportAvailable()});
    // For a lookup answer of "Quit" the item reads "Quit\t(&X)". With no lookup, or an empty
    // answer, the built-in text is used as it stands.
    menu.push_back({ConsoleCommand::kExit,
                    exit_text.empty() ? std::string(texts::kMenuExit.text) : exit_text + "\t(&X)"});
  }
  const std::string on_top = T(texts::kAlwaysOnTop);
  if (!on_top.empty()) {
    // The item is greyed while locked, can be checked, and its check matches the window's state.
    MenuItem item{ConsoleCommand::kAlwaysOnTop, on_top, !console_.locked(), true, always_on_top, true};
    // Where the window menu has it: after a separator, before the last item.
    const bool before_last = menu.back().command == ConsoleCommand::kExit;
    menu.insert(before_last ? menu.end() - 1 : menu.end(), item);
  }
  return menu;
}

Menu MainWindowModel::TreeMenu(TreeItem item) const {
  if (console_.locked()) return {};
  switch (console_.directory().KindOf(item)) {
    case ItemKind::kRoot:
      return {{ConsoleCommand::kAddArea, T(texts::kMenuAddArea)},
              {ConsoleCommand::kAddClient, T(texts::kMenuAddClient)}};
    case ItemKind::kArea:
      return {{ConsoleCommand::kAddArea, T(texts::kMenuAddArea)},
              {ConsoleCommand::kAddClient, T(texts::kMenuAddClient)},
              {ConsoleCommand::kRename, T(texts::kMenuRename)}};
    case ItemKind::kClient:
      return {{ConsoleCommand::kEdit, T(texts::kMenuEdit)},
              {ConsoleCommand::kMove, T(texts::kMenuMove)},
              {ConsoleCommand::kDelete, T(texts::kMenuDelete)}};
    case ItemKind::kNone:
      break;
  }
  // Both kNone and any value outside the switch give an empty menu.
  return {};
}

Menu MainWindowModel::LogMenu() const {
  if (console_.locked()) return {};
  MenuItem view_log{ConsoleCommand::kViewLog, T(texts::kMenuViewLog)};
  view_log.checkable = true;
  // The View Log check follows the log browser, and View Notification is greyed while the service
  // is stopped.
  view_log.checked = console_.LogBrowserRunning();
  return {{ConsoleCommand::kLogSetup, T(texts::kMenuLogSetup)},
          view_log,
          {ConsoleCommand::kViewNotification, T(texts::kMenuViewNotification), console_.running()}};
}

Menu MainWindowModel::AccountMenu() const {
  // Unlike the log and tree menus, this menu is built the same way whether or not the console is
  // locked.
  return {{ConsoleCommand::kAdSetup, T(texts::kMenuAdSetup)},
          {ConsoleCommand::kPasswordSetup, T(texts::kMenuPasswordSetup)}};
}

TrayState MainWindowModel::Tray() const {
  TrayState tray;
  tray.running = console_.running();
  tray.icon = tray.running ? kProgramIcon : kStoppedIcon;
  // The icon follows the running state, and a title longer than 63 bytes is cut to fit the
  // tooltip.
  tray.tooltip = std::string(platform::text::Truncate(console_.Title(), kTrayTooltipMax));
  return tray;
}

}  // namespace kex::gatekeep::console
