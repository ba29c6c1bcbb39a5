// The account library's DialogServices for its dialog plugin: texts and the
// language's look, hints, the host's e-mail sender with the store's e-mail
// entries, the login cancel event and the trace.
//
// Thread-safety: every method may be called from any thread; none holds a
// library mutex past its return.
#pragma once

#include <mutex>
#include <optional>

#include "keyledger/dialogs/dialog_services.h"
#include "platform/named_event.h"

namespace kex::keyledger {

class LibraryDialogServices : public dialogs::DialogServices {
 public:
  uint32_t version() const override { return dialogs::kDialogServicesVersion; }
  std::string Text(std::string_view key) override;
  dialogs::LanguageLook Look() override;
  std::optional<std::string> Hint(const std::string& id) override;
  bool MailAvailable() override;
  std::vector<dialogs::MailEntry> MailEntries() override;
  void SendMail(const std::vector<dialogs::MailRecord>& records) override;
  void ResetLoginCancel() override;
  bool LoginCancelSignalled() override;
  void Trace(std::string_view text) override;

 private:
  platform::NamedEvent* CancelEvent();

  std::mutex mu_;
  std::optional<platform::NamedEvent> cancel_;  // GUARDED_BY(mu_)
};

// The name of the event any process may set to close every open Login
// dialog.
inline constexpr char kLoginCancelEventName[] = "KW_PASS_Login_Cancel";

}  // namespace kex::keyledger
