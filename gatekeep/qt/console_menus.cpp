/*
 * Turns console menu descriptions into QMenu actions that carry their command as int data, and
 * reads that command back from a chosen action. BottomAlignedAt places a popup above the cursor,
 * and ActionFor finds an action by its command.
 */
#include "gatekeep/qt/console_menus.h"

#include <QAction>
#include <QMenu>

#include "common/qtui/language_ui.h"

namespace kex::gatekeep::qt {

void FillMenu(QMenu& menu, const console::Menu& items) {
  for (const console::MenuItem& item : items) {
    // No separator is added at the top of an empty menu, so a first item flagged separator_before
    // gets none.
    if (item.separator_before && !menu.isEmpty()) menu.addSeparator();
    QString text = qtui::ToQString(item.text);
    text.replace(QLatin1Char('\t'), QLatin1Char(' '));
    QAction* action = menu.addAction(text);
    action->setData(static_cast<int>(item.command));
    action->setEnabled(item.enabled);
    action->setCheckable(item.checkable);
    action->setChecked(item.checked);
  }
}

std::optional<console::ConsoleCommand> CommandOf(const QAction* action) {
  if (action == nullptr || !action->data().isValid()) return std::nullopt;
  return static_cast<console::ConsoleCommand>(action->data().toInt());
}

QPoint BottomAlignedAt(const QMenu& menu, const QPoint& cursor) {
  // For example, a cursor at y 500 and a menu 200 high gives y 300.
  return QPoint(cursor.x(), cursor.y() - menu.sizeHint().height());
}

QAction* ActionFor(const QMenu& menu, console::ConsoleCommand command) {
  for (QAction* action : menu.actions()) {
    if (CommandOf(action) == command) return action;
  }
  return nullptr;
}

}  // namespace kex::gatekeep::qt
