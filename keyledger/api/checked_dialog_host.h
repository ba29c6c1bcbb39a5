// The dialog host the library's flows use: the one a program set with
// SetDialogHost (tests, kexctl), else the dialog plugin's. Every call is
// checked first, in debug builds, to be made without any of the library's
// mutexes held: a dialog may stay open for minutes, and every other process
// would wait for the store meanwhile.
//
// Thread-safety: as the host it forwards to.
#pragma once

#include "keyledger/api/dialog_host.h"

namespace kex::keyledger {

// Null when the process has no host and no plugin can show dialogs.
DialogHost* ActiveDialogHost();

}  // namespace kex::keyledger
