// Exports: the account setup window and the Valid Group List.
#include <keyledger/keyledger.h>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/setup_window.h"
#include "keyledger/store/block_access.h"
#include "platform/named_event.h"
#include "platform/text.h"

using kex::keyledger::Frame;
using kex::keyledger::Library;

namespace {

// The store's busy flag while a window works on a copy of it: the directory
// thread waits meanwhile.
class BusyScope {
 public:
  explicit BusyScope(kex::keyledger::CMyButler& butler) : butler_(butler) { butler_.set_busy(true); }
  ~BusyScope() { butler_.set_busy(false); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  kex::keyledger::CMyButler& butler_;
};

bool ServerRunning(Library& lib) {
  kex::Result<kex::platform::NamedEvent> server = kex::platform::NamedEvent::Create(
      lib.root(), kex::keyledger::kServerRunningEventName, kex::platform::NamedEvent::ResetMode::kManual, false);
  return server.ok() && server->Wait(std::chrono::milliseconds(0)) == kex::platform::WaitResult::kSignaled;
}

}  // namespace

extern "C" {

KEYLEDGER_API KL_RESULT ShowPassSetDlg(KL_WINDOW parent) {
  Library& lib = Library::Get();
  if (lib.safe_mode()) return PW_ERROR_SAFE_MODE;
  if (!lib.initialized()) return PW_ERROR_LOCK;
  kex::keyledger::DialogHost* host = lib.host();
  if (!ServerRunning(lib)) {
    if (host != nullptr) host->ShowMessage({"Need Run Gatekeep.exe", "", kex::keyledger::MessageIcon::kWarning, parent});
    return PW_ERROR_NO_SERVER;
  }
  std::string id;
  std::string password;
  {
    Frame frame(Frame::Hold::kYes);
    if (!frame.ok()) return frame.result();
    if (std::optional<std::string> current = lib.CurrentId()) {
      id = *current;
      password = std::string(kex::platform::text::FieldView(lib.data().current.password));
    }
  }
  if (host == nullptr) {
    lib.trace().Add("No dialog host: the account setup window cannot be shown");
    return KL_WINDOW_CANCEL;
  }
  std::optional<kex::keyledger::dialogs::SetupSnapshot> snapshot =
      kex::keyledger::TakeSetupSnapshot(lib, std::move(id), std::move(password));
  if (!snapshot) return PW_ERROR_LOCK;
  std::vector<std::string> ids;
  ids.reserve(snapshot->records.size());
  for (const kex::keyledger::AccountRecord& r : snapshot->records) ids.emplace_back(kex::keyledger::IdOf(r));
  BusyScope busy(lib.butler());
  kex::keyledger::SetupWindowBackend backend(lib, ids);
  const bool ok = host->RunPasswordSetup({parent, &*snapshot, &backend});
  if (!ok) return KL_WINDOW_CANCEL;
  if (backend.save_failed()) {
    // The changes are in use but not stored: the user must hear of it.
    const std::string reason = lib.butler().store_status().ToString();
    lib.trace().Add("The account setup window's changes could not be saved: " + reason);
    host->ShowMessage({"The changes are in use but could not be saved: " + reason, "",
                       kex::keyledger::MessageIcon::kError, parent});
    return PW_ERROR_SAVE;
  }
  return KL_WINDOW_OK;
}

KEYLEDGER_API KL_RESULT DVRID_SETDLG_DoModal(KL_WINDOW parent) {
  Library& lib = Library::Get();
  if (lib.safe_mode()) return PW_ERROR_SAFE_MODE;
  if (!lib.initialized()) return PW_ERROR_LOCK;
  {
    Frame frame;
    if (!frame.ok()) return frame.result();
  }
  kex::keyledger::DialogHost* host = lib.host();
  if (host == nullptr) {
    lib.trace().Add("No dialog host: the Valid Group List cannot be shown");
    return KL_WINDOW_CANCEL;
  }
  kex::keyledger::ValidGroupListRequest request;
  request.parent = parent;
  const kex::keyledger::StoreResult read = lib.butler().ReadStore(
      [&](const kex::keyledger::StoreBlock&, const kex::keyledger::StoreLists& lists) {
        request.dvrs = lists.dvrs;
        request.groups = lists.groups;
      });
  if (read != kex::keyledger::StoreResult::kOk) return PW_ERROR_LOCK;
  request.read_only = (lib.butler().ProbeRegistryNow() & 2) == 0;
  std::optional<std::vector<kex::keyledger::DvrListOp>> ops;
  {
    BusyScope busy(lib.butler());
    ops = host->RunValidGroupList(request);
  }
  if (!ops) return KL_WINDOW_CANCEL;
  if (ops->empty()) return KL_WINDOW_OK;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  kex::keyledger::AccountChangeSet changes;
  changes.lists = std::move(*ops);
  kex::keyledger::ApplyRefusal why;
  const kex::keyledger::StoreResult written = lib.butler().ApplyAccountChanges(changes, &why);
  if (written == kex::keyledger::StoreResult::kOk || written == kex::keyledger::StoreResult::kProfilesKept) {
    return KL_WINDOW_OK;
  }
  lib.trace().Add("The Valid Group List's changes were not stored: " + std::string(kex::keyledger::ToString(written)) +
                  (why.id.empty() ? "" : " (" + why.id + ")"));
  return written == kex::keyledger::StoreResult::kNotSaved ? PW_ERROR_SAVE : PW_ERROR_LOCK;
}

}  // extern "C"
