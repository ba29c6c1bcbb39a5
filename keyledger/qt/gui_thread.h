// The one thread of the process on which the account dialogs run.
//
//  - A program with a QApplication: its thread. A call made on it runs at
//    once (the dialog's own event loop nests in the program's); a call from
//    another thread is queued onto it and waited for.
//  - A program without any Qt application object: a thread of our own,
//    started on the first dialog with a QApplication on it and kept until
//    the process ends (never a QApplication on the caller's thread).
//  - A program with only a QCoreApplication or QGuiApplication, or without a
//    display: no dialogs.
//
// Thread-safety: Open and Run may be called from any thread. A caller must
// not hold anything the GUI thread may wait for (the library holds none of
// its mutexes while a dialog is open).
#pragma once

#include <functional>
#include <string>

namespace kex::keyledger::qt {

class GuiThread {
 public:
  // The GUI thread of this process, made when needed; null (and `*why`)
  // when dialogs cannot be shown here.
  static GuiThread* Open(std::string* why);

  // Runs `work` on the GUI thread and returns when it has run.
  void Run(const std::function<void()>& work);

  // True when the caller is on the GUI thread.
  bool OnGuiThread() const;

 private:
  GuiThread() = default;
};

// Whether this process can show windows at all: a display, or a platform
// chosen through QT_QPA_PLATFORM. `*why` says why not.
bool DisplayAvailable(std::string* why);

}  // namespace kex::keyledger::qt
