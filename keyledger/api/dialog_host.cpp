#include "keyledger/api/dialog_host.h"

#include <atomic>

namespace kex::keyledger {
namespace {

std::atomic<DialogHost*> g_host{nullptr};
std::atomic<KL_EMAIL_CALLBACK> g_email{nullptr};

}  // namespace

DialogHost* CurrentDialogHost() { return g_host.load(); }
void SetDialogHost(DialogHost* host) { g_host.store(host); }

KL_EMAIL_CALLBACK CurrentEmailCallback() { return g_email.load(); }
void SetEmailCallback(KL_EMAIL_CALLBACK callback) { g_email.store(callback); }

}  // namespace kex::keyledger
