/*
 * Maps each console image button, tree image and tray state to a QIcon. Buttons ask the desktop
 * theme for a freedesktop name and fall back to a bundled SVG named by OwnName. Tree and tray
 * pictures always come from the bundled resources. Own registers the resource bundle on its first
 * call, then builds a path under :/gatekeep/icons/.
 */
#include "gatekeep/qt/console_icons.h"

#include <mutex>

// The resources of a static library are registered by hand (outside any
// namespace, as Qt's macro requires).
static void InitGatekeepIcons() { Q_INIT_RESOURCE(gatekeep_icons); }

namespace kex::gatekeep::qt {

namespace {

using console::ConsoleButton;

// Every bundled picture goes through here. The call_once makes sure the static library's resources
// are registered before any path into them is used, and registered only once however many icons
// are built.
QIcon Own(const char* name) {
  static std::once_flag once;
  std::call_once(once, InitGatekeepIcons);
  return QIcon(QStringLiteral(":/gatekeep/icons/") + QLatin1String(name) + QStringLiteral(".svg"));
}

// The bundled file stem of a button. The start/stop button picks "stop" while running, matching
// the theme name ButtonIconName gives it.
const char* OwnName(ConsoleButton button, bool running) {
  switch (button) {
    case ConsoleButton::kAddArea: return "add_area";
    case ConsoleButton::kAddClient: return "add_client";
    case ConsoleButton::kDelete: return "delete";
    case ConsoleButton::kEdit: return "edit";
    case ConsoleButton::kFind: return "find";
    case ConsoleButton::kStartStop: return running ? "stop" : "start";
    case ConsoleButton::kServerSetup: return "setup";
    case ConsoleButton::kAccountMenu: return "accounts";
    case ConsoleButton::kLogMenu: return "log";
    case ConsoleButton::kAdminMenu: return "admin";
  }
  // Reached only for a value outside the listed buttons; the admin picture is used then.
  return "admin";
}

}  // namespace

QString ButtonIconName(ConsoleButton button, bool running) {
  switch (button) {
    case ConsoleButton::kAddArea: return QStringLiteral("folder-new");
    case ConsoleButton::kAddClient: return QStringLiteral("list-add");
    case ConsoleButton::kDelete: return QStringLiteral("edit-delete");
    case ConsoleButton::kEdit: return QStringLiteral("document-properties");
    case ConsoleButton::kFind: return QStringLiteral("edit-find");
    case ConsoleButton::kStartStop:
      return running ? QStringLiteral("media-playback-stop") : QStringLiteral("media-playback-start");
    case ConsoleButton::kServerSetup: return QStringLiteral("preferences-system");
    case ConsoleButton::kAccountMenu: return QStringLiteral("system-users");
    case ConsoleButton::kLogMenu: return QStringLiteral("text-x-generic");
    case ConsoleButton::kAdminMenu: return QStringLiteral("system-lock-screen");
  }
  return {};
}

QIcon ButtonIcon(ConsoleButton button, bool running) {
  // fromTheme returns the fallback when the theme lacks the name. For example, kStartStop while
  // running asks for "media-playback-stop", else loads :/gatekeep/icons/stop.svg.
  return QIcon::fromTheme(ButtonIconName(button, running), Own(OwnName(button, running)));
}

QIcon TreeIcon(TreeImage image) {
  switch (image) {
    case kImageRoot: return Own("tree_root");
    case kImageArea: return Own("tree_area");
    case kImageClientOffline: return Own("client_offline");
    case kImageClientOnline: return Own("client_online");
  }
  // An unlisted image shows as an offline client.
  return Own("client_offline");
}

// Only kProgramIcon gets the program picture; any other value, kStoppedIcon included, shows the
// stopped one.
QIcon TrayIcon(int icon) { return Own(icon == console::kProgramIcon ? "program" : "stopped"); }

}  // namespace kex::gatekeep::qt
