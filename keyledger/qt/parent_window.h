// The owner window of a dialog, from the library's KL_WINDOW value: a window
// id. A widget of this process is found as such; a window of another program
// (an X11 window id) becomes the dialog's transient parent; 0 means none (the
// dialog is centred on the screen).
//
// Thread-safety: GUI thread only.
#pragma once

#include <keyledger/keyledger.h>

class QWidget;

namespace kex::keyledger::qt {

// The widget of this process with that window id, or null.
QWidget* LocalParent(KL_WINDOW window);

// Makes `dialog` a transient of the foreign window `window` when it is not a
// widget of this process (X11 only). Call before showing the dialog.
void AttachToForeignParent(QWidget& dialog, KL_WINDOW window);

}  // namespace kex::keyledger::qt
