// DialogStateProbe: what an account dialog window shows, written as JSON to
// a file five times a second while it changes, so that a test driving the
// real program from outside (xdotool on a private X server) can find its
// controls and read their state. The window makes one when
// KEX_DIALOG_STATE_FILE names a file.
//
// The file describes the topmost window of the dialog: the dialog itself,
// or the child dialog or message box open over it:
//   { "window": caption, "name": object name,
//     "widgets": { objectName: {"x", "y", "w", "h", "visible", "enabled",
//                               "checked", "text"} },
//     "tree": [ {"text", "x", "y", "depth", "selected"} ],
//     "tabs": [ {"text", "x", "y", "current"} ],
//     "menu": [ {"text", "x", "y", "enabled"} ] }
// Coordinates are global screen pixels: a widget's top-left corner and size,
// a tree row's or menu item's centre. "widgets" holds every named widget of
// that window (buttons without a name, such as a message box's, under
// "button:" + their text); "text" is what the widget shows (a password box's
// bullets, not its password). "tree" lists the rows of the tree view
// currently in sight; "tabs" the tabs of the window's tab bars; "menu" the
// items of an open popup menu.
//
// The file is replaced whole (written beside it, then renamed), so a reader
// never sees half of it.
//
// Ownership: the window and tree are not owned and must outlive the probe.
// Thread-safety: GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <filesystem>
#include <memory>

#include "common/qtui/state_file.h"

class QTreeView;
class QWidget;

namespace kex::keyledger::qt {

class DialogStateProbe : public QObject {
 public:
  // `tree` may be null (no "tree" rows).
  DialogStateProbe(QWidget& window, const QTreeView* tree, std::filesystem::path file);

  // A probe on the file KEX_DIALOG_STATE_FILE names; null when it is unset.
  static std::unique_ptr<DialogStateProbe> FromEnvironment(QWidget& window, const QTreeView* tree);

  // The state as JSON (also what is written).
  QByteArray Snapshot() const;
  // Writes the state when it changed since the last write.
  void WriteIfChanged();

 private:
  QWidget& window_;
  const QTreeView* tree_;
  qtui::StateFile file_;
  QTimer timer_;
};

}  // namespace kex::keyledger::qt
