// The account library's DialogHost in Qt: every request of the library's
// flows becomes a model of keyledger/dialogs shown by its view, run on the
// process's GUI thread (gui_thread.h) while the calling thread waits.
//
// Ownership: the host lives until the process ends; a LoginDialog it hands
// out owns its model and view and deletes the view on the GUI thread.
//
// Thread-safety: any thread may call it; one dialog at a time per calling
// thread (the library's flows are modal).
#pragma once

#include <cstdint>

#include "keyledger/api/dialog_host.h"
#include "keyledger/dialogs/dialog_services.h"

namespace kex::keyledger::qt {

// The plugin's host for `services` of `version`; null (with a trace through
// the services) when the version differs or no dialog can be shown here.
DialogHost* OpenQtDialogHost(dialogs::DialogServices* services, uint32_t version);

}  // namespace kex::keyledger::qt
