// The one function libkeyledger-qt.so exports.
#include "keyledger/api/dialog_host.h"
#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/qt/qt_dialog_host.h"

// The services pointer and version pass unchanged to OpenQtDialogHost; extern "C" with default
// visibility keeps the name unmangled and visible to dynamic lookup.
extern "C" __attribute__((visibility("default"))) kex::keyledger::DialogHost* kex_keyledger_dialog_host(
    kex::keyledger::dialogs::DialogServices* services, uint32_t version) {
  return kex::keyledger::qt::OpenQtDialogHost(services, version);
}
