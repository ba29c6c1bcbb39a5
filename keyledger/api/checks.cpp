#include "keyledger/api/checks.h"

#include <cassert>
#include <cstring>
#include <string>

#include "keyledger/store/block_access.h"
#include "keyledger/store/directory_changes.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::FieldView;

// Page 11 answers with the camera and audio masks of page 1.
void BorrowPage1Masks(PrivilegeSet& set, const PrivilegeSet& page1) {
  set.camera_mask = page1.camera_mask;
  set.audio_mask = page1.audio_mask;
}

// True while local accounts may log in in directory mode: until the store
// holds an enabled directory Supervisor. The first-run Supervisor is local;
// it must stay usable until the directory gives the machine one, and again if
// the directory stops giving one (no lock-out either way).
bool LocalAccountsUsable(CMyButler& store) {
  bool directory_supervisor = false;
  (void)store.ReadStore([&](const StoreBlock& block, const StoreLists&) {
    const int32_t last = LastIndex(block.header);
    for (int32_t i = 1; i <= last && !directory_supervisor; ++i) {
      const AccountRecord& r = block.records[i];
      directory_supervisor = r.level == 15 && r.disabled == 0 && IsGuidText(HintOf(r));
    }
  });
  return !directory_supervisor;
}

// The directory decides. REQUIRES: no lock of the library is held by this
// thread: the check goes to the network.
uint16_t CheckWithDirectory(Library& lib, const AccountInfo& info, std::string_view id, std::string_view password) {
  if (password.empty()) return PW_ERROR_PASSWORD;
  directory::DirectoryService* service = lib.directory();
  if (service == nullptr) return PW_ERROR_PASSWORD;
  if (lib.LocksHeldByCallingThread()) {
    assert(false && "a directory password check with a library lock held");
    lib.trace().Add("Directory password check refused: a library lock is held");
    return PW_ERROR_LOCK;
  }
  Status why;
  const directory::LoginCheck check =
      service->CheckPassword(info.hint, id, password, lib.butler().IdsCaseSensitive(), &why);
  if (check == directory::LoginCheck::kAccepted) return PW_ERROR_OK;
  lib.trace().Add("Directory login of " + std::string(id) +
                  (check == directory::LoginCheck::kRefused ? " refused: " : " not checked: ") + why.message());
  return PW_ERROR_PASSWORD;
}

}  // namespace

bool SameUser(std::string_view a, std::string_view b) { return platform::text::EqualsIgnoreCase(a, b); }

uint16_t CheckPassword(Library& lib, std::string_view id, std::string_view password) {
  CMyButler& store = lib.butler();
  if (!store.available()) return PW_ERROR_LOCK;
  AccountInfo info;
  const StoreResult found = store.GetAccountInfo(id, 0, &info);
  if (found != StoreResult::kOk) return found == StoreResult::kNotFound ? PW_ERROR_NO_USER : PW_ERROR_LOCK;
  if (store.directory_mode()) {
    if (IsGuidText(info.hint)) return CheckWithDirectory(lib, info, id, password);
    if (info.id != "Guest" && !LocalAccountsUsable(store)) return PW_ERROR_PASSWORD;
  }
  const bool equal = store.IdsCaseSensitive() ? info.password == password
                                              : platform::text::EqualsIgnoreCase(info.password, password);
  return equal ? PW_ERROR_OK : PW_ERROR_PASSWORD;
}

uint16_t CheckIdForDvr(Library& lib, std::string_view id, int32_t dvr) {
  CMyButler& store = lib.butler();
  const int32_t index = store.FindAccount(id);
  if (index < 0 || store.IsDisabled(index) || !store.CheckDvr(index, dvr)) return PW_ERROR_DISABLED;
  if (store.MustChangePassword(index)) return PW_ERROR_MUST_CHANGE;
  return PW_ERROR_OK;
}

uint16_t PrivilegeCore(Library& lib, int app, KL_PRIVILEGE_RECORD_64& record, int cache_mode) {
  const int page = PageOf(app);
  const std::string id(FieldView(record.id));
  const std::string password(FieldView(record.password));

  std::string current_id;
  std::string current_password;
  bool logged_in = false;
  {
    Frame frame(Frame::Hold::kYes);
    if (!frame.ok()) return frame.result();
    const CurrentUserCache& c = lib.data().current;
    logged_in = c.valid != 0;
    current_id = FieldView(c.id);
    current_password = FieldView(c.password);
  }

  CMyButler& store = lib.butler();
  if (!logged_in || cache_mode == 0 || !SameUser(id, current_id)) {
    if (CheckPassword(lib, id, password) != PW_ERROR_OK) return PW_ERROR_PASSWORD;
    if (store.CheckExpiry(id, lib.LocalNow())) return PW_ERROR_DISABLED;
    const uint16_t valid = CheckIdForDvr(lib, id, -1);
    std::memset(&record.privilege, 0, sizeof record.privilege);
    SettingsBlock settings{};
    uint16_t word134 = 0;
    (void)store.GetAccountSettings(id, &settings, &word134);
    record.word134 = word134;
    std::memcpy(record.settings, settings.data(), sizeof record.settings);
    if (valid != PW_ERROR_OK) return valid;
    PrivilegeSet set{};
    const StoreResult copied = store.GetPrivilegeSet(page, id, &set);
    if (copied == StoreResult::kOk && page == 11) {
      PrivilegeSet page1{};
      if (store.GetPrivilegeSet(1, id, &page1) == StoreResult::kOk) BorrowPage1Masks(set, page1);
    }
    record.privilege = ToPublicSet(set);
    return ToResultCode(copied);
  }

  // The logged-in user, cache allowed.
  if (!platform::text::EqualsIgnoreCase(password, current_password)) return PW_ERROR_PASSWORD;
  if (store.IsDisabled(store.FindAccount(current_id))) return PW_ERROR_DISABLED;
  Frame frame(Frame::Hold::kYes);
  if (!frame.ok()) return frame.result();
  const CurrentUserCache& c = lib.data().current;
  if (page < 1 || page > kPagesInUse) return PW_ERROR_PARAM;
  PrivilegeSet set = c.pages[page - 1];
  if (page == 11) BorrowPage1Masks(set, c.pages[0]);
  record.privilege = ToPublicSet(set);
  record.word134 = c.word134;
  std::memcpy(record.settings, c.settings, sizeof record.settings);
  return PW_ERROR_OK;
}

}  // namespace kex::keyledger
