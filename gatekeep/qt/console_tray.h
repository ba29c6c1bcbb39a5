// The console's tray icon: shown while the window is minimised into the
// tray, with the icon and tooltip of the service's state (MainWindowModel::
// Tray). A left click asks for the window back.
//
// Where the desktop has no tray (QSystemTrayIcon::isSystemTrayAvailable()
// is false) the icon is never shown and available() is false: the window
// then minimises as any window does and is never hidden out of reach.
//
// Ownership: owned by the window (Qt parent). Thread-safety: GUI thread only.
#pragma once

#include <QObject>
#include <optional>

#include "gatekeep/console/main_window_model.h"

class QSystemTrayIcon;

namespace kex::gatekeep::qt {

class ConsoleTray : public QObject {
  Q_OBJECT

 public:
  // `available`: whether the desktop has a tray; nullopt asks the desktop.
  explicit ConsoleTray(std::optional<bool> available, QObject* parent = nullptr);

  bool available() const { return available_; }
  bool visible() const;
  // The icon and tooltip of `state`.
  void Update(const console::TrayState& state);
  void Show();
  void Hide();

 signals:
  // A left click on the icon.
  void restoreRequested();

 private:
  bool available_;
  QSystemTrayIcon* icon_ = nullptr;
  int shown_icon_ = -1;
};

}  // namespace kex::gatekeep::qt
