// Exports: login family (without the dialog flow, see login_flow.cpp).
#include <keyledger/keyledger.h>

#include <cstring>

#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/records.h"
#include "keyledger/api/texts.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

// Login_R_64's body: a full check that fills the record, then the account
// becomes the current user.
uint16_t LoginCore(int app, int layout_arg, void* record) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  Library& lib = Library::Get();
  KL_PRIVILEGE_RECORD_64 r = ReadPrivilegeRecord(record, *layout);
  const uint16_t result = PrivilegeCore(lib, app, r, /*cache_mode=*/0);
  WritePrivilegeRecord(r, record, *layout);
  if (result != PW_ERROR_OK) return result;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  lib.MakeCurrentUser(FieldView(r.id), FieldView(r.password));
  const int probe = lib.RegistryProbe();
  return PageOf(app) == 1 && (probe == 0 || probe == 1) ? PW_ERROR_REGISTRY_READONLY : PW_ERROR_OK;
}

// ExchangID_R_64's body.
uint16_t ExchangeCore(int app, int layout_arg, void* record, KL_WINDOW parent) {
  if (app != 1) return PW_ERROR_MODE;
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  Library& lib = Library::Get();
  KL_PRIVILEGE_RECORD_64 r = ReadPrivilegeRecord(record, *layout);
  const uint16_t result = PrivilegeCore(lib, 1, r, /*cache_mode=*/0);
  WritePrivilegeRecord(r, record, *layout);
  if (result != PW_ERROR_OK) {
    if (DialogHost* host = lib.host()) {
      host->ShowMessage({Text("IDS_PASS_LG_ERROR_PW"), Text("IDS_PASS_EC_ERROR_TITTLE"), MessageIcon::kError, parent});
    }
    return result;
  }
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  lib.MakeCurrentUser(FieldView(r.id), FieldView(r.password));
  return PW_ERROR_OK;
}

// ExchangIDDialog_64's body: the login dialog collects the ID and password.
uint16_t ExchangeDialogCore(int app, int layout_arg, void* record, KL_WINDOW parent) {
  if (app != 1) return PW_ERROR_MODE;
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  Library& lib = Library::Get();
  {
    Frame frame;
    if (!frame.ok()) return frame.result();
  }
  DialogHost* host = lib.host();
  if (host == nullptr) {
    lib.trace().Add("No dialog host: the login dialog cannot be shown");
    return PW_ERROR_CANCEL;
  }
  std::unique_ptr<LoginDialog> dialog = host->CreateLoginDialog({"", {}, parent, 0, 0});
  const std::optional<LoginInput> input = dialog ? dialog->Run() : std::nullopt;
  if (!input) return PW_ERROR_CANCEL;
  KL_PRIVILEGE_RECORD_64 r{};
  platform::text::CopyToField(r.id, input->id);
  platform::text::CopyToField(r.password, input->password);
  const uint16_t result = PrivilegeCore(lib, 1, r, /*cache_mode=*/0);
  if (result != PW_ERROR_OK) {
    host->ShowMessage({Text(result == PW_ERROR_MUST_CHANGE ? "IDS_X8050_LG_ERR_CHANGE_PASSWORD"
                                                           : "IDS_PASS_LG_ERROR_PW"),
                       Text("IDS_PASS_EC_ERROR_TITTLE"), MessageIcon::kError, parent});
    return result;
  }
  WritePrivilegeRecord(r, record, *layout);
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  lib.MakeCurrentUser(FieldView(r.id), FieldView(r.password));
  return PW_ERROR_OK;
}

// GetCurUser_64's body. REQUIRES: the frame holds the interface mutex.
bool CurrentUserRecord(Library& lib, int app, Layout layout, void* record, int source) {
  LibraryData& d = lib.data();
  if (app == 1000 || app == 1002) {
    const uint8_t* saved = app == 1000 ? d.saved_1000 : d.saved_1002;
    if (app == 1002) d.flag_1001 = 0;
    if (saved[0] == 0) return false;  // empty while its first byte is 0
    KL_PRIVILEGE_RECORD_64 r;
    std::memcpy(&r, saved, sizeof r);
    WritePrivilegeRecord(r, record, layout);
    return true;
  }
  int page = PageOf(app);
  if (app == 1001) {
    d.flag_1001 = 1;
    if (source == 2) return false;
    page = 1;
  }
  if (page < 1 || page > kPagesInUse) return false;
  const CurrentUserCache& c = d.current;
  if (!c.valid) return false;
  KL_PRIVILEGE_RECORD_64 r{};
  std::memcpy(r.id, c.id, sizeof r.id);
  std::memcpy(r.password, c.password, sizeof r.password);
  PrivilegeSet set = c.pages[page - 1];
  if (page == 11) {
    set.camera_mask = c.pages[0].camera_mask;
    set.audio_mask = c.pages[0].audio_mask;
  }
  if (app == 1001) set.fn = c.pages[2].fn;  // the function bits of page 3
  r.privilege = ToPublicSet(set);
  r.word134 = c.word134;
  std::memcpy(r.settings, c.settings, sizeof r.settings);
  WritePrivilegeRecord(r, record, layout);
  return true;
}

}  // namespace
}  // namespace kex::keyledger

using kex::keyledger::Frame;
using kex::keyledger::Library;
namespace kl = kex::keyledger;

extern "C" {

KEYLEDGER_API KL_RESULT Login_R_64(int app, int, int layout, void* record, int, int) {
  return kl::LoginCore(app, layout, record);
}

KEYLEDGER_API KL_RESULT Login_64(int app, int, int layout, void* record, int) {
  const uint16_t result = kl::LoginCore(app, layout, record);
  if (result == PW_ERROR_OK || result == PW_ERROR_REGISTRY_READONLY) Library::Get().Notify(KL_NOTICE_LOGIN);
  return result;
}

KEYLEDGER_API KL_RESULT Login(int app, int reserved1, void* record, int reserved2) {
  return Login_64(app, reserved1, 0, record, reserved2);
}

KEYLEDGER_API KL_RESULT Login_R(int app, int reserved1, void* record, int reserved2, int reserved3) {
  return Login_R_64(app, reserved1, 0, record, reserved2, reserved3);
}

KEYLEDGER_API KL_BOOL Logout(int mode, int, int kind) {
  if (mode != 1) return 0;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return 0;
  Library& lib = frame.lib();
  kl::CurrentUserCache& c = lib.data().current;
  if (kind == 0 || kind == 1) {
    c = kl::CurrentUserCache{};
  } else if (c.valid) {
    (void)lib.butler().SetCurrentUser(kex::platform::text::FieldView(c.id),
                                      kex::platform::text::FieldView(c.password));
  }
  frame.Release();
  lib.Notify(KL_NOTICE_LOGOUT);
  return 1;
}

KEYLEDGER_API KL_RESULT ExchangID_R_64(int app, int, int layout, void* record, KL_WINDOW parent, int) {
  return kl::ExchangeCore(app, layout, record, parent);
}

KEYLEDGER_API KL_RESULT ExchangID_64(int app, int, int layout, void* record, KL_WINDOW parent, int) {
  const uint16_t result = kl::ExchangeCore(app, layout, record, parent);
  if (result == PW_ERROR_OK) Library::Get().Notify(KL_NOTICE_EXCHANGE);
  return result;
}

KEYLEDGER_API KL_RESULT ExchangID(int app, int reserved1, void* record, KL_WINDOW parent, int reserved2) {
  return ExchangID_64(app, reserved1, 0, record, parent, reserved2);
}

KEYLEDGER_API KL_RESULT ExchangID_R(int app, int reserved1, void* record, KL_WINDOW parent, int reserved2) {
  return ExchangID_R_64(app, reserved1, 0, record, parent, reserved2);
}

KEYLEDGER_API KL_RESULT ExchangIDDialog_64(int app, int, int layout, void* record, KL_WINDOW parent, int) {
  const uint16_t result = kl::ExchangeDialogCore(app, layout, record, parent);
  if (result == PW_ERROR_OK) Library::Get().Notify(KL_NOTICE_EXCHANGE);
  return result;
}

KEYLEDGER_API KL_RESULT ExchangIDDialog(int app, int reserved1, void* record, KL_WINDOW parent, int reserved2) {
  return ExchangIDDialog_64(app, reserved1, 0, record, parent, reserved2);
}

KEYLEDGER_API KL_BOOL IsIDExchanged(const char* id) {
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok() || id == nullptr) return 0;
  const std::optional<std::string> current = frame.lib().CurrentId();
  if (!current) return 1;
  const bool same = frame.lib().butler().IdsCaseSensitive()
                        ? *current == id
                        : kex::platform::text::EqualsIgnoreCase(*current, id);
  return same ? 0 : 1;
}

KEYLEDGER_API KL_BOOL GetCurUser_64(int app, int, int layout_arg, void* record, int source, int) {
  const std::optional<kl::Layout> layout = kl::ToLayout(layout_arg);
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) {
    if (record != nullptr && layout) {
      std::memset(record, 0, *layout == kl::Layout::k64Cameras ? sizeof(KL_PRIVILEGE_RECORD_64)
                                                               : sizeof(KL_PRIVILEGE_RECORD_16));
    }
    return 0;
  }
  if (!layout || record == nullptr) return 0;
  return kl::CurrentUserRecord(frame.lib(), app, *layout, record, source) ? 1 : 0;
}

KEYLEDGER_API KL_BOOL GetCurUser(int app, int caller_kind, void* record, int source, int reserved) {
  return GetCurUser_64(app, caller_kind, 0, record, source, reserved);
}

KEYLEDGER_API KL_RESULT SetReStartID(int mode, const KL_USER_PAIR* pair) {
  if (mode != 1) return PW_ERROR_MODE;
  if (pair == nullptr) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  kl::CMyButler& store = frame.lib().butler();
  const uint16_t set = kl::ToResultCode(store.SetRestartUser(kex::platform::text::FieldView(pair->id),
                                                             kex::platform::text::FieldView(pair->password)));
  if (set != PW_ERROR_OK) return set;
  return store.Save().ok() ? PW_ERROR_OK : PW_ERROR_SAVE;
}

KEYLEDGER_API KL_RESULT GetReStartID(int mode, KL_USER_PAIR* pair) {
  if (mode != 1) return PW_ERROR_MODE;
  if (pair == nullptr) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  kl::IdPassword restart;
  if (const kl::StoreResult got = frame.lib().butler().GetRestartUser(&restart); got != kl::StoreResult::kOk) {
    return kl::ToResultCode(got);
  }
  kex::platform::text::CopyToField(pair->id, restart.id);
  kex::platform::text::CopyToField(pair->password, restart.password);
  return PW_ERROR_OK;
}

}  // extern "C"
