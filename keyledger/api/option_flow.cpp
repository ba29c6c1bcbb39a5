#include "keyledger/api/option_flow.h"

#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "keyledger/api/checks.h"
#include "keyledger/api/dialog_host.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/option_text.h"
#include "keyledger/api/texts.h"
#include "keyledger/api/token.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

constexpr uint16_t kEventLogBit = 0x20;  // "Execute EventLog" on page 3
constexpr uint16_t kSupervisorLevel = 15;
constexpr int kEventLogPage = 3;

enum class Slot { k1000, k1002 };

struct IdPassword {
  std::string id;
  std::string password;
};

// The page an application number works on; 0 for a number the family does
// not know.
int PageFor(int app) {
  if (app >= 1 && app <= 12) return app;
  if (app == 1006 || app == 1007) return 1;
  if (app >= 1000 && app <= 1005) return kEventLogPage;
  return 0;
}

bool EventLogAccess(const KL_PRIVILEGE_RECORD_64& r) {
  return (r.privilege.fn & kEventLogBit) != 0 && r.privilege.camera_mask != 0;
}

class OptionFlow {
 public:
  OptionFlow(Library& lib, const OptionRequest& request, KL_PRIVILEGE_RECORD_64* record)
      : lib_(lib), req_(request), record_(record), retries_(request.retries) {}

  uint16_t Run();

 private:
  struct Checked {
    uint16_t code;
    KL_PRIVILEGE_RECORD_64 record;
    bool ok() const { return code == PW_ERROR_OK; }
  };

  uint16_t FirstRun();
  // nApp 6: the account named in the caller's record first. nullopt: go on
  // as for an ordinary page.
  std::optional<uint16_t> PageSixFirst();
  uint16_t ReadSaved1000();  // nApp 1002
  // nApp 1004 and the clear-flag path of 1005: saved record 1002, then the
  // current user. `store_saved`: an accepted saved record 1002 is also
  // written as saved record 1000 (not claimed).
  uint16_t SavedThenCurrent(bool store_saved);
  uint16_t CurrentWith1001Flag();  // nApp 1005 with the shared flag set
  uint16_t Ordinary(int page);
  uint16_t Confirm(int page);

  // A full check of the ID and password for `page`.
  Checked Check(int page, std::string_view id, std::string_view password) {
    Checked c{PW_ERROR_OK, {}};
    platform::text::CopyToField(c.record.id, id);
    platform::text::CopyToField(c.record.password, password);
    c.code = PrivilegeCore(lib_, page, c.record, /*cache_mode=*/0);
    return c;
  }
  bool AllBits(const KL_PRIVILEGE_RECORD_64& r) const { return (r.privilege.fn & req_.bits) == req_.bits; }
  bool AnyBit(const KL_PRIVILEGE_RECORD_64& r) const {
    return req_.bits == 0 || (r.privilege.fn & req_.bits) != 0;
  }
  void CopyToCaller(const KL_PRIVILEGE_RECORD_64& r) {
    if (record_ != nullptr) *record_ = r;
  }

  // Each is false when the interface mutex cannot be taken.
  bool ReadCurrent(std::optional<IdPassword>* out);
  bool ReadSaved(Slot slot, KL_PRIVILEGE_RECORD_64* out);
  bool ReadFlag1001(bool* out);
  bool Store(Slot slot, const KL_PRIVILEGE_RECORD_64& r, bool claim);

  // A timed message; `id` given: the text is a format for it. False when
  // the window could not be shown.
  bool Show(std::string_view key, std::optional<std::string_view> id);
  // The "option granted" message for `id`: 0, or kPermitNotShown for a
  // caller that must see it when it could not be shown.
  uint16_t Permit(std::string_view id) {
    const bool shown = Show("IDS_PASS_CF_MSG_PERMIT", id);
    return !shown && req_.caller_kind == kCallerKindNeedsPermitMessage ? kPermitNotShown : PW_ERROR_OK;
  }
  std::vector<std::string> ListedIds();

  Library& lib_;
  const OptionRequest& req_;
  KL_PRIVILEGE_RECORD_64* record_;
  int retries_;
};

bool OptionFlow::ReadCurrent(std::optional<IdPassword>* out) {
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return false;
  const CurrentUserCache& c = lib_.data().current;
  if (c.valid) {
    *out = IdPassword{std::string(FieldView(c.id)), std::string(FieldView(c.password))};
  } else {
    out->reset();
  }
  return true;
}

bool OptionFlow::ReadSaved(Slot slot, KL_PRIVILEGE_RECORD_64* out) {
  if (!TakeMutex(lib_.interface_mutex())) return false;
  const LibraryData& d = lib_.data();
  static_assert(sizeof d.saved_1000 == sizeof *out && sizeof d.saved_1002 == sizeof *out);
  std::memcpy(out, slot == Slot::k1000 ? d.saved_1000 : d.saved_1002, sizeof *out);
  (void)lib_.interface_mutex().Unlock();
  // A saved record is outside input: its texts end inside their fields.
  out->id[sizeof out->id - 1] = '\0';
  out->password[sizeof out->password - 1] = '\0';
  return true;
}

bool OptionFlow::ReadFlag1001(bool* out) {
  if (!TakeMutex(lib_.interface_mutex())) return false;
  *out = lib_.data().flag_1001 != 0;
  (void)lib_.interface_mutex().Unlock();
  return true;
}

bool OptionFlow::Store(Slot slot, const KL_PRIVILEGE_RECORD_64& r, bool claim) {
  if (!TakeMutex(lib_.interface_mutex())) return false;
  LibraryData& d = lib_.data();
  std::memcpy(slot == Slot::k1000 ? d.saved_1000 : d.saved_1002, &r, sizeof r);
  if (claim) (slot == Slot::k1000 ? d.saved_1000_pid : d.saved_1002_pid) = static_cast<int32_t>(::getpid());
  (void)lib_.interface_mutex().Unlock();
  return true;
}

bool OptionFlow::Show(std::string_view key, std::optional<std::string_view> id) {
  DialogHost* host = lib_.host();
  if (host == nullptr) return false;
  std::string text = Text(key);
  if (id) text = FormatWithId(text, *id);
  return host->ShowTimedMessage({std::move(text), Text("IDS_PASS_CF_MSG_TITTLE"), MessageIcon::kInformation,
                                 req_.parent},
                                std::chrono::milliseconds(kOptionMessageMs));
}

std::vector<std::string> OptionFlow::ListedIds() {
  std::vector<std::string> ids;
  (void)lib_.butler().ReadStore([&ids](const StoreBlock& block, const StoreLists&) {
    for (int32_t i = 0; i <= block.header.last_index && i < kRecordCapacity; ++i) {
      if (block.records[i].list_flags & 1) ids.emplace_back(FieldView(block.records[i].id));
    }
  });
  return ids;
}

uint16_t OptionFlow::Run() {
  const int page = PageFor(req_.app);
  if (page == 0) return PW_ERROR_PARAM;
  {
    Frame frame;  // the reload step
    if (!frame.ok()) return frame.result();
  }
  const int32_t accounts = lib_.butler().GetAccountCount();
  if (accounts < 0) return PW_ERROR_LOCK;
  if (accounts == 0) return FirstRun();

  switch (req_.app) {
    case 1007:
      return Confirm(page);
    case 1002:
      return ReadSaved1000();
    case 1004:
      return SavedThenCurrent(/*store_saved=*/true);
    case 1005: {
      bool flag = false;
      if (!ReadFlag1001(&flag)) return PW_ERROR_LOCK;
      return flag ? CurrentWith1001Flag() : SavedThenCurrent(/*store_saved=*/false);
    }
    case 6:
      if (record_ != nullptr) {
        if (const std::optional<uint16_t> done = PageSixFirst()) return *done;
      }
      return Ordinary(page);
    default:
      return Ordinary(page);
  }
}

uint16_t OptionFlow::FirstRun() {
  // Only "Guest" exists: nothing to confirm against yet.
  switch (req_.app) {
    case 10:
      return PW_ERROR_OK;
    case 1007:
    case 1001:
    case 1002:
    case 1003:
      if (record_ != nullptr) {
        record_->privilege.camera_mask = ~uint64_t{0};
        record_->privilege.fn = 0xFFFF;
      }
      return PW_ERROR_OK;
    default:
      return PW_ERROR_NO_ACCOUNT;
  }
}

std::optional<uint16_t> OptionFlow::PageSixFirst() {
  const std::string id(FieldView(record_->id));
  const std::string password(FieldView(record_->password));
  const Checked c = Check(6, id, password);
  if (c.ok() && (c.record.privilege.fn & req_.bits) != 0) {
    const uint16_t result = Permit(id);
    CopyToCaller(c.record);
    return result;
  }
  Show("IDS_PASS_CF_MSG_PERMIT2", id);
  return std::nullopt;
}

uint16_t OptionFlow::ReadSaved1000() {
  KL_PRIVILEGE_RECORD_64 saved;
  if (!ReadSaved(Slot::k1000, &saved)) return PW_ERROR_LOCK;
  if (saved.id[0] == '\0') return PW_ERROR_NO_PERMIT;
  const Checked c = Check(kEventLogPage, FieldView(saved.id), FieldView(saved.password));
  if (!c.ok() || !AllBits(c.record)) return PW_ERROR_NO_PERMIT;
  CopyToCaller(c.record);
  return Store(Slot::k1002, c.record, /*claim=*/true) ? PW_ERROR_OK : PW_ERROR_LOCK;
}

uint16_t OptionFlow::SavedThenCurrent(bool store_saved) {
  KL_PRIVILEGE_RECORD_64 saved;
  if (!ReadSaved(Slot::k1002, &saved)) return PW_ERROR_LOCK;
  std::string last_checked;
  if (saved.id[0] != '\0') {
    last_checked = FieldView(saved.id);
    const Checked c = Check(kEventLogPage, FieldView(saved.id), FieldView(saved.password));
    if (c.ok() && EventLogAccess(c.record) && AnyBit(c.record)) {
      CopyToCaller(c.record);
      if (store_saved && !Store(Slot::k1000, c.record, /*claim=*/false)) return PW_ERROR_LOCK;
      return PW_ERROR_OK;
    }
  }
  std::optional<IdPassword> current;
  if (!ReadCurrent(&current)) return PW_ERROR_LOCK;
  if (!current) {
    Show("IDS_PASS_CF_MSG_NO_PERMIT", last_checked);
    return PW_ERROR_NO_PERMIT;
  }
  const Checked c = Check(kEventLogPage, current->id, current->password);
  if (c.ok() && EventLogAccess(c.record) && AnyBit(c.record)) {
    const uint16_t result = Permit(current->id);
    CopyToCaller(c.record);
    return result;
  }
  Show("IDS_PASS_CF_MSG_PERMIT2", current->id);
  return PW_ERROR_NO_PERMIT;
}

uint16_t OptionFlow::CurrentWith1001Flag() {
  std::optional<IdPassword> current;
  if (!ReadCurrent(&current)) return PW_ERROR_LOCK;
  if (current) {
    const Checked c = Check(kEventLogPage, current->id, current->password);
    if (c.ok() && EventLogAccess(c.record) && AnyBit(c.record)) {
      CopyToCaller(c.record);
      return Store(Slot::k1000, c.record, /*claim=*/true) ? PW_ERROR_OK : PW_ERROR_LOCK;
    }
  }
  Show("IDS_PASS_CF_MSG_NO_PERMIT", current ? std::string_view(current->id) : std::string_view());
  return PW_ERROR_NO_PERMIT;
}

uint16_t OptionFlow::Ordinary(int page) {
  const int app = req_.app;
  std::optional<IdPassword> current;
  if (!ReadCurrent(&current)) return PW_ERROR_LOCK;
  if (current) {
    const Checked c = Check(page, current->id, current->password);
    if (c.ok()) {
      if (app == 1000) {
        return Store(Slot::k1000, c.record, /*claim=*/true) ? PW_ERROR_OK : PW_ERROR_LOCK;
      }
      // Event-log playback needs a camera: without one, someone else confirms.
      if (app == 3 && c.record.privilege.camera_mask == 0) return Confirm(page);
      if (AllBits(c.record)) {
        const uint16_t result = app == 1001 ? PW_ERROR_OK : Permit(current->id);
        CopyToCaller(c.record);
        if (page == kEventLogPage &&
            !Store(app == 1001 || app == 1003 ? Slot::k1002 : Slot::k1000, c.record, /*claim=*/true)) {
          return PW_ERROR_LOCK;
        }
        return result;
      }
    }
    // Number 1001 asks the current user alone, without messages.
    if (app == 1001) return PW_ERROR_NO_PERMIT;
    Show("IDS_PASS_CF_MSG_PERMIT2", current->id);
  } else if (app == 1000 || app == 1001) {
    return PW_ERROR_NO_PERMIT;
  }

  if (app == 1003) {
    KL_PRIVILEGE_RECORD_64 saved;
    if (!ReadSaved(Slot::k1000, &saved)) return PW_ERROR_LOCK;
    if (saved.id[0] != '\0') {
      const std::string id(FieldView(saved.id));
      const Checked c = Check(kEventLogPage, id, FieldView(saved.password));
      if (c.ok() && AllBits(c.record)) {
        const uint16_t result = Permit(id);
        CopyToCaller(c.record);
        return result;
      }
    }
  }
  return Confirm(page);
}

uint16_t OptionFlow::Confirm(int page) {
  const int app = req_.app;
  DialogHost* host = lib_.host();
  if (host == nullptr) {
    lib_.trace().Add("No dialog host: the confirmation dialog cannot be shown");
    return PW_ERROR_CANCEL;
  }
  const std::unique_ptr<LoginDialog> dialog =
      host->CreateConfirmDialog({req_.text, ListedIds(), req_.parent, req_.option_a, req_.option_b});
  for (;;) {
    const std::optional<LoginInput> input = dialog ? dialog->Run() : std::nullopt;
    if (!input) return PW_ERROR_CANCEL;
    const Checked c = Check(page, input->id, input->password);
    if (app == 1007) {
      if (c.ok() && ::MyGroupIs(input->id.c_str()) == kSupervisorLevel) {
        CopyToCaller(c.record);
        return PW_ERROR_OK;
      }
    } else if (c.ok()) {
      if (page == kEventLogPage && app != 1003 && !EventLogAccess(c.record)) {
        Show("IDS_PASS_CF_MSG_NO_PERMIT", std::nullopt);
        return PW_ERROR_NO_PERMIT;
      }
      if (AllBits(c.record)) {
        CopyToCaller(c.record);
        if (page == kEventLogPage &&
            !Store(app == 1003 ? Slot::k1002 : Slot::k1000, c.record, /*claim=*/true)) {
          return PW_ERROR_LOCK;
        }
        return PW_ERROR_OK;
      }
    }
    Show("IDS_PASS_CF_MSG_NO_PERMIT", std::nullopt);
    if (retries_ == 0) {
      if (!c.ok()) return c.code;
      CopyToCaller(c.record);  // a valid account that lacks the option
      return PW_ERROR_NO_PERMIT;
    }
    if (retries_ > 0) --retries_;
  }
}

}  // namespace

uint16_t CheckOption(Library& lib, const OptionRequest& request, KL_PRIVILEGE_RECORD_64* record) {
  return OptionFlow(lib, request, record).Run();
}

uint16_t CheckOptionInSafeMode(Library& lib, const OptionRequest& request) {
  if (request.app != 1007) return PW_ERROR_SAFE_MODE;
  // The token dialog runs without the interface mutex; taking it once says
  // whether the library's kernel objects work at all.
  if (!TakeMutex(lib.interface_mutex())) return PW_ERROR_LOCK;
  (void)lib.interface_mutex().Unlock();
  return VerifyTokenWithMessages(lib, request.parent);
}

}  // namespace kex::keyledger
