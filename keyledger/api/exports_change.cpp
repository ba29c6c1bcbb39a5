// Exports: change family.
#include <keyledger/keyledger.h>

#include "keyledger/api/change.h"
#include "keyledger/api/checks.h"
#include "keyledger/api/frame.h"
#include "keyledger/store/directory_changes.h"
#include "platform/text.h"

namespace kex::keyledger {
using platform::text::FieldView;

uint16_t ChangePassword(const KL_CHANGE_PASSWORD_REQUEST& request) {
  Library& lib = Library::Get();
  {
    Frame frame;  // released before any dialog
    if (!frame.ok()) return frame.result();
  }
  std::string id(FieldView(request.id));
  std::string old_password(FieldView(request.old_password));
  std::string new_password(FieldView(request.new_password));
  std::string new_hint(FieldView(request.new_hint));
  uint32_t mask = request.change_mask;
  if (request.show_dialog) {
    DialogHost* host = lib.host();
    if (host == nullptr) {
      lib.trace().Add("No dialog host: the change-password dialog cannot be shown");
      return PW_ERROR_CANCEL;
    }
    const std::optional<ChangePasswordInput> input =
        host->RunChangePassword({request.parent, id, request.option_a, request.option_b});
    if (!input) return PW_ERROR_CANCEL;
    id = input->id;
    old_password = input->old_password;
    new_password = input->new_password;
    new_hint = input->hint;
    mask = (input->new_password_entered ? KL_CHANGE_NEW_PASSWORD : 0u) |
           (input->new_hint_entered ? KL_CHANGE_NEW_HINT : 0u);
  }
  CMyButler& store = lib.butler();
  // A directory account's password is the directory's: a local one would
  // never be checked. Refused before the old password goes to the directory.
  if ((mask & KL_CHANGE_NEW_PASSWORD) && store.directory_mode()) {
    AccountInfo info;
    if (store.GetAccountInfo(id, 0, &info) == StoreResult::kOk && IsGuidText(info.hint)) return PW_ERROR_CANNOT_CHANGE;
  }
  if (const uint16_t checked = CheckPassword(lib, id, old_password); checked != PW_ERROR_OK) return checked;
  if (store.MayNotChangePassword(store.FindAccount(id))) return PW_ERROR_CANNOT_CHANGE;
  uint16_t result = PW_ERROR_OK;
  if (mask & KL_CHANGE_NEW_PASSWORD) {
    result = ToResultCode(store.StorePassword(id, new_password));
    if (result != PW_ERROR_OK) return result;
  }
  if (mask & KL_CHANGE_NEW_HINT) result = ToResultCode(store.StoreHint(id, new_hint));
  const bool saved = store.Save().ok();

  Frame frame(Frame::Hold::kYes);
  if (frame.ok()) {
    CurrentUserCache& c = lib.data().current;
    if (c.valid && FieldView(c.id) == id) {
      if (mask & KL_CHANGE_NEW_PASSWORD) {
        platform::text::CopyToField(c.password, new_password);
        (void)store.SetCurrentUser(id, new_password);
      }
      if ((mask & KL_CHANGE_NEW_HINT) && !store.directory_mode()) platform::text::CopyToField(c.hint, new_hint);
    }
  }
  // A change that is not on disk would be lost with the last process.
  return saved ? result : PW_ERROR_SAVE;
}

namespace {

uint16_t SetHintCore(const KL_SET_HINT_REQUEST* request) {
  if (request == nullptr) return PW_ERROR_PARAM;
  Library& lib = Library::Get();
  {
    Frame frame;
    if (!frame.ok()) return frame.result();
  }
  const std::string id(FieldView(request->id));
  if (const uint16_t checked = CheckPassword(lib, id, FieldView(request->password)); checked != PW_ERROR_OK) {
    return checked;
  }
  const uint16_t stored = ToResultCode(lib.butler().StoreHint(id, FieldView(request->new_hint)));
  if (stored != PW_ERROR_OK) return stored;
  return lib.butler().SaveIfDirty().ok() ? PW_ERROR_OK : PW_ERROR_SAVE;
}

}  // namespace
}  // namespace kex::keyledger

extern "C" {

KEYLEDGER_API KL_RESULT ChangePassWD_R(int, KL_CHANGE_PASSWORD_REQUEST request, int) {
  return kex::keyledger::ChangePassword(request);
}

KEYLEDGER_API KL_RESULT ChangePassWD(int reserved, KL_CHANGE_PASSWORD_REQUEST request) {
  return ChangePassWD_R(reserved, request, 0);
}

KEYLEDGER_API KL_RESULT SetHint(const KL_SET_HINT_REQUEST* request) {
  return kex::keyledger::SetHintCore(request);
}

}  // extern "C"
