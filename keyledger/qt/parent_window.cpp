/*
 * Resolves a KL_WINDOW to a widget of this process or, on X11 only, wraps the foreign window and
 * makes it the dialog's transient parent.
 */
#include "keyledger/qt/parent_window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

namespace kex::keyledger::qt {

QWidget* LocalParent(KL_WINDOW window) {
  if (window == 0) return nullptr;
  return QWidget::find(static_cast<WId>(window));
}

void AttachToForeignParent(QWidget& dialog, KL_WINDOW window) {
  // A window of this process is used as a normal parent instead.
  if (window == 0 || LocalParent(window) != nullptr) return;
  if (QGuiApplication::platformName() != QLatin1String("xcb")) return;
  QWindow* foreign = QWindow::fromWinId(static_cast<WId>(window));
  if (foreign == nullptr) return;
  foreign->setParent(nullptr);
  dialog.winId();  // the dialog's own window must exist first
  if (QWindow* own = dialog.windowHandle()) own->setTransientParent(foreign);
  // The wrapper is deleted once the dialog is destroyed.
  QObject::connect(&dialog, &QObject::destroyed, foreign, &QObject::deleteLater);
}

}  // namespace kex::keyledger::qt
