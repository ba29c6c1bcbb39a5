// Exports: query family.
#include <keyledger/keyledger.h>

#include <cstring>

#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/api/query.h"
#include "keyledger/api/records.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

uint16_t PrivilegeQuery(int app, int layout_arg, void* record, int cache_mode) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || record == nullptr) return PW_ERROR_PARAM;
  KL_PRIVILEGE_RECORD_64 r = ReadPrivilegeRecord(record, *layout);
  const uint16_t result = PrivilegeCore(Library::Get(), app, r, cache_mode);
  WritePrivilegeRecord(r, record, *layout);
  return result;
}

uint16_t GuestQuery(int app, int layout_arg, void* guest_record) {
  const std::optional<Layout> layout = ToLayout(layout_arg);
  if (!layout || guest_record == nullptr) return PW_ERROR_PARAM;
  Frame frame;
  if (!frame.ok()) return frame.result();
  CMyButler& store = frame.lib().butler();
  const int32_t guest = store.FindAccount("Guest");
  if (guest < 0 || store.IsDisabled(guest) || store.MustChangePassword(guest)) return PW_ERROR_GUEST_DISABLED;
  AccountInfo info;
  if (const StoreResult got = store.GetAccountInfo("Guest", 0, &info); got != StoreResult::kOk) {
    return ToResultCode(got);
  }
  if (info.password.size() > 32) return PW_ERROR_OVERFLOW;
  KL_GUEST_RECORD_64 r = ReadGuestRecord(guest_record, *layout);
  platform::text::CopyToField(r.password, info.password);
  std::memcpy(r.settings, info.settings.data(), sizeof r.settings);
  r.word134 = info.word134;
  PrivilegeSet set{};
  const StoreResult copied = store.GetPrivilegeSet(PageOf(app), "Guest", &set);
  r.privilege = ToPublicSet(set);
  WriteGuestRecord(r, guest_record, *layout);
  return ToResultCode(copied);
}

}  // namespace

uint16_t ValidityQuery(const char* id, int32_t dvr) {
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  if (id == nullptr) return frame.lib().CurrentId() ? PW_ERROR_OK : PW_ERROR_NO_USER;
  frame.Release();
  return CheckIdForDvr(frame.lib(), id, dvr);
}

uint16_t HintQuery(KL_HINT_REQUEST* request, int32_t dvr, bool for_dvr) {
  if (request == nullptr) return PW_ERROR_PARAM;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  Library& lib = frame.lib();
  const std::string id(FieldView(request->id));
  if (const std::optional<std::string> current = lib.CurrentId(); current && SameUser(*current, id)) {
    const std::string_view hint = FieldView(lib.data().current.hint);
    if (hint.size() > 66) return PW_ERROR_OVERFLOW;
    platform::text::CopyToField(request->hint, hint);
    return PW_ERROR_OK;
  }
  frame.Release();
  CMyButler& store = lib.butler();
  const int32_t index = store.FindAccount(id);
  if (index < 0) return PW_ERROR_NO_USER;
  AccountInfo info;
  if (store.GetAccountInfo(id, 0, &info) != StoreResult::kOk) return PW_ERROR_NO_USER;
  const std::string hint = store.directory_mode() ? std::string() : info.hint;
  if (hint.size() > 66) return PW_ERROR_OVERFLOW;
  platform::text::CopyToField(request->hint, hint);
  if (!for_dvr) return PW_ERROR_OK;
  const bool allowed = info.dvr_mode == kDvrModeAll ||
                       (info.dvr_mode == kDvrModeOne && info.dvr_number == dvr) ||
                       (info.dvr_mode == kDvrModeGroup && store.IsGroupMember(info.dvr_number, dvr));
  return allowed ? PW_ERROR_OK : PW_ERROR_NO_USER;
}

namespace {

int LevelQuery(const char* id) {
  if (id == nullptr || *id == '\0') return 0;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return 0;
  Library& lib = frame.lib();
  if (const std::optional<std::string> current = lib.CurrentId(); current && SameUser(*current, id)) {
    return lib.data().current.level;
  }
  frame.Release();
  return lib.butler().GetLevel(id);
}

}  // namespace
}  // namespace kex::keyledger

namespace kl = kex::keyledger;

extern "C" {

KEYLEDGER_API KL_RESULT GetPrivilege2_64(int app, int layout, void* record, int) {
  return kl::PrivilegeQuery(app, layout, record, /*cache_mode=*/0);
}
KEYLEDGER_API KL_RESULT GetPrivilege_64(int app, int layout, void* record) {
  return GetPrivilege2_64(app, layout, record, 1);
}
KEYLEDGER_API KL_RESULT GetPrivilege_R_64(int app, int layout, void* record, int cache_mode) {
  return kl::PrivilegeQuery(app, layout, record, cache_mode);
}
KEYLEDGER_API KL_RESULT GetPrivilege2(int app, void* record, int reserved) {
  return GetPrivilege2_64(app, 0, record, reserved);
}
KEYLEDGER_API KL_RESULT GetPrivilege(int app, void* record) { return GetPrivilege_64(app, 0, record); }
KEYLEDGER_API KL_RESULT GetPrivilege_R(int app, void* record, int cache_mode) {
  return GetPrivilege_R_64(app, 0, record, cache_mode);
}

KEYLEDGER_API KL_RESULT GuestLimits_R_64(int app, int layout, void* guest_record, int) {
  return kl::GuestQuery(app, layout, guest_record);
}
KEYLEDGER_API KL_RESULT GuestLimits_64(int app, int layout, void* guest_record) {
  return GuestLimits_R_64(app, layout, guest_record, IsRemoteServerOnLine());
}
KEYLEDGER_API KL_RESULT GuestLimits_R(int app, void* guest_record, int reserved) {
  return GuestLimits_R_64(app, 0, guest_record, reserved);
}
KEYLEDGER_API KL_RESULT GuestLimits(int app, void* guest_record) { return GuestLimits_64(app, 0, guest_record); }

KEYLEDGER_API KL_RESULT IsIDVaild_R(const char* id, int) {
  kl::Frame frame(kl::Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  if (id == nullptr) return frame.lib().CurrentId() ? PW_ERROR_OK : PW_ERROR_NO_USER;
  frame.Release();
  kl::CMyButler& store = frame.lib().butler();
  const int32_t index = store.FindAccount(id);
  if (index < 0 || store.IsDisabled(index)) return PW_ERROR_DISABLED;
  return store.MustChangePassword(index) ? PW_ERROR_MUST_CHANGE : PW_ERROR_OK;
}
KEYLEDGER_API KL_RESULT IsIDVaild(const char* id) { return kl::ValidityQuery(id, -1); }

KEYLEDGER_API KL_RESULT GetHint_R(KL_HINT_REQUEST* request) { return kl::HintQuery(request, -1, false); }
KEYLEDGER_API KL_RESULT GetHint(KL_HINT_REQUEST* request) { return kl::HintQuery(request, -1, true); }

KEYLEDGER_API int MyGroupIs_R_2(const char* id, int, int) { return kl::LevelQuery(id); }
KEYLEDGER_API int MyGroupIs_2(const char* id, int) { return kl::LevelQuery(id); }
KEYLEDGER_API int MyGroupIs_R(const char* id, int) { return kl::LevelQuery(id); }
KEYLEDGER_API int MyGroupIs(const char* id) { return kl::LevelQuery(id); }

}  // extern "C"
