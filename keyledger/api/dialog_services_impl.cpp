#include "keyledger/api/dialog_services_impl.h"

#include <keyledger/keyledger.h>

#include <cstring>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/library.h"
#include "keyledger/api/texts.h"
#include "platform/text.h"

namespace kex::keyledger {

std::string LibraryDialogServices::Text(std::string_view key) { return TextIfAny(key); }

dialogs::LanguageLook LibraryDialogServices::Look() {
  const WindowLook look = LanguageWindowLook();
  return dialogs::LanguageLook{look.font_face, look.point_size, look.right_to_left};
}

std::optional<std::string> LibraryDialogServices::Hint(const std::string& id) {
  KL_HINT_REQUEST request{};
  if (id.size() >= sizeof request.id) return std::nullopt;
  platform::text::CopyToField(request.id, id);
  if ((GetHint(&request) & 0xFFFF) != PW_ERROR_OK) return std::nullopt;
  const std::string hint(platform::text::FieldView(request.hint));
  if (hint.empty()) return std::nullopt;
  return hint;
}

bool LibraryDialogServices::MailAvailable() { return CurrentEmailCallback() != nullptr; }

std::vector<dialogs::MailEntry> LibraryDialogServices::MailEntries() {
  std::vector<dialogs::MailEntry> out;
  Library& lib = Library::Get();
  if (!lib.initialized()) return out;
  (void)lib.butler().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    for (const EmailEntry& e : lists.emails) {
      out.push_back({std::string(platform::text::FieldView(e.id)), std::string(platform::text::FieldView(e.password)),
                     std::string(platform::text::FieldView(e.text)), e.enabled != 0, e.level});
    }
  });
  return out;
}

void LibraryDialogServices::SendMail(const std::vector<dialogs::MailRecord>& records) {
  const KL_EMAIL_CALLBACK send = CurrentEmailCallback();
  if (send == nullptr || records.empty()) return;
  std::vector<KL_EMAIL_RECORD> out(records.size());
  for (std::size_t i = 0; i < records.size(); ++i) {
    std::memset(&out[i], 0, sizeof out[i]);
    platform::text::CopyToField(out[i].id, records[i].id);
    platform::text::CopyToField(out[i].password, records[i].password);
    platform::text::CopyToField(out[i].address, records[i].address_text);
  }
  (void)send(static_cast<int>(out.size()), out.data());
}

platform::NamedEvent* LibraryDialogServices::CancelEvent() {
  std::lock_guard<std::mutex> lock(mu_);
  if (!cancel_) {
    Library& lib = Library::Get();
    if (!lib.initialized()) return nullptr;
    Result<platform::NamedEvent> e = platform::NamedEvent::Create(lib.root(), kLoginCancelEventName,
                                                                  platform::NamedEvent::ResetMode::kManual, false);
    if (!e.ok()) return nullptr;
    cancel_.emplace(std::move(e).value());
  }
  return &*cancel_;
}

void LibraryDialogServices::ResetLoginCancel() {
  if (platform::NamedEvent* e = CancelEvent()) e->Reset();
}

bool LibraryDialogServices::LoginCancelSignalled() {
  platform::NamedEvent* e = CancelEvent();
  return e != nullptr && e->Wait(std::chrono::milliseconds(0)) == platform::WaitResult::kSignaled;
}

void LibraryDialogServices::Trace(std::string_view text) {
  Library& lib = Library::Get();
  if (lib.initialized()) lib.trace().Add(text);
}

}  // namespace kex::keyledger
