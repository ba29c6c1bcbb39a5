// The console window's pictures: the image buttons take the desktop theme's
// icon of a freedesktop name, with a picture of our own (gatekeep_icons.qrc)
// where the theme has none; the tree images and the tray icons are always
// our own, so online and offline clients look alike on every desktop.
//
// Thread-safety: GUI thread only (QIcon).
#pragma once

#include <QIcon>
#include <QString>

#include "gatekeep/console/main_window_model.h"
#include "gatekeep/directory/directory_tree.h"

namespace kex::gatekeep::qt {

// The freedesktop icon name of an image button ("media-playback-start" for
// the start/stop button while stopped, "media-playback-stop" while running).
QString ButtonIconName(console::ConsoleButton button, bool running);
// The button's icon: the theme's, else our own.
QIcon ButtonIcon(console::ConsoleButton button, bool running);
// The picture of a tree image (root, area, client offline, client online).
QIcon TreeIcon(TreeImage image);
// The tray icon of TrayState::icon (kProgramIcon or kStoppedIcon); also the
// window's icon.
QIcon TrayIcon(int icon);

}  // namespace kex::gatekeep::qt
