// ConsoleStateProbe: what the console window shows, written as JSON to a file
// ten times a second while it changes, so that a test driving the real
// program from outside (xdotool on a private X server) can find its controls
// and read its state: title, lock, status line, each image button (screen
// centre, enabled), the tree rows (name, image, depth, screen centre), the
// online rows, the open modal window and popup menu, and the in-place rename
// editor. The program makes one when KEX_CONSOLE_STATE_FILE names a file.
//
// The file is replaced whole (written beside it, then renamed), so a reader
// never sees half of it.
//
// Ownership: the window is not owned and must outlive the probe. Thread-
// safety: GUI thread only.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QTimer>
#include <filesystem>

#include "common/qtui/state_file.h"

namespace kex::gatekeep::qt {

class MainWindow;

class ConsoleStateProbe : public QObject {
 public:
  ConsoleStateProbe(MainWindow& window, std::filesystem::path file);

  // The state as JSON (also what is written).
  QByteArray Snapshot() const;
  // Writes the state when it changed since the last write.
  void WriteIfChanged();

 private:
  MainWindow& window_;
  qtui::StateFile file_;
  QTimer timer_;
};

}  // namespace kex::gatekeep::qt
