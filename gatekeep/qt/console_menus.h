// The console's popup menus in Qt: a console::Menu made into a QMenu (each
// action carries its command), opened at the mouse position with its bottom
// edge there, as the console's popups open.
//
// Thread-safety: GUI thread only.
#pragma once

#include <QPoint>
#include <functional>
#include <optional>

#include "gatekeep/console/main_window_model.h"

class QAction;
class QMenu;

namespace kex::gatekeep::qt {

// Opens `menu` at `at` and returns the action chosen (null: none). The
// window's default runs QMenu::exec; tests choose without a popup.
using MenuRunner = std::function<QAction*(QMenu& menu, const QPoint& at)>;

// Adds `items` to `menu`: their texts (a "\t" before a key becomes a
// space), greyed, checkable and checked states and separators.
void FillMenu(QMenu& menu, const console::Menu& items);
// The command of an action made by FillMenu; nullopt for null or others.
std::optional<console::ConsoleCommand> CommandOf(const QAction* action);
// Where a popup opens so that its bottom edge is at the mouse `cursor`.
QPoint BottomAlignedAt(const QMenu& menu, const QPoint& cursor);
// The action of `menu` for `command`; null when it has none (tests).
QAction* ActionFor(const QMenu& menu, console::ConsoleCommand command);

}  // namespace kex::gatekeep::qt
