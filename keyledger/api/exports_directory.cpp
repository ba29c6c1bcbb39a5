// Exports: our directory settings dialog.
#include <keyledger/keyledger.h>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/directory_backend.h"
#include "keyledger/api/frame.h"

using kex::keyledger::Frame;
using kex::keyledger::Library;

extern "C" {

KEYLEDGER_API KL_RESULT OpenADSettingDialog(void) {
  Library& lib = Library::Get();
  if (lib.safe_mode()) return PW_ERROR_SAFE_MODE;
  if (!lib.initialized()) return PW_ERROR_LOCK;
  {
    Frame frame;
    if (!frame.ok()) return frame.result();
  }
  kex::keyledger::DialogHost* host = lib.host();
  if (host == nullptr) {
    lib.trace().Add("No dialog host: the directory settings dialog cannot be shown");
    return KL_WINDOW_CANCEL;
  }
  kex::keyledger::dialogs::DirectorySettingsSnapshot snapshot = kex::keyledger::TakeDirectorySnapshot(lib);
  kex::keyledger::DirectoryBackendImpl backend(lib);
  return host->RunDirectorySettings({0, &snapshot, &backend}) ? KL_WINDOW_OK : KL_WINDOW_CANCEL;
}

}  // extern "C"
