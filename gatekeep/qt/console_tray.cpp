/*
 * Wraps a QSystemTrayIcon that emits restoreRequested on a click or double click. Update sets the
 * icon and the tooltip only when they differ from what is shown. Show does nothing without a tray.
 */
#include "gatekeep/qt/console_tray.h"

#include <QSystemTrayIcon>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/console_icons.h"

namespace kex::gatekeep::qt {

ConsoleTray::ConsoleTray(std::optional<bool> available, QObject* parent)
    : QObject(parent), available_(available.value_or(QSystemTrayIcon::isSystemTrayAvailable())) {
  icon_ = new QSystemTrayIcon(this);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick) emit restoreRequested();
  });
}

bool ConsoleTray::visible() const { return icon_->isVisible(); }

void ConsoleTray::Update(const console::TrayState& state) {
  // shown_icon_ starts at -1, so the first Update always sets an icon.
  if (state.icon != shown_icon_) {
    icon_->setIcon(TrayIcon(state.icon));
    shown_icon_ = state.icon;
  }
  const QString tip = qtui::ToQString(state.tooltip);
  if (icon_->toolTip() != tip) icon_->setToolTip(tip);
}

void ConsoleTray::Show() {
  if (available_) icon_->show();
}

void ConsoleTray::Hide() { icon_->hide(); }

}  // namespace kex::gatekeep::qt
