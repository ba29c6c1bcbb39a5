// What the account library gives its dialog plugin: the few services the
// dialogs need, and nothing of the store itself. The plugin keeps the
// pointer for the life of the process.
//
// Versioned: the library hands out kDialogServicesVersion; a plugin built
// against another version refuses to start (the dialogs then cancel).
//
// Thread-safety: every method may be called from the plugin's GUI thread
// while the library waits for the dialog; the library holds none of its
// mutexes meanwhile.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/login_model.h"

namespace kex::keyledger::dialogs {

inline constexpr uint32_t kDialogServicesVersion = 3;

// The language table's look for windows.
struct LanguageLook {
  std::string font_face;  // "" = the desktop's font
  int point_size = 9;
  bool right_to_left = false;
};

class DialogServices {
 public:
  virtual ~DialogServices() = default;
  virtual uint32_t version() const = 0;
  // The text of a language key ("" when the table has none).
  virtual std::string Text(std::string_view key) = 0;
  virtual LanguageLook Look() = 0;
  // The hint of an ID (GetHint), nullopt for an unknown ID or a failure.
  virtual std::optional<std::string> Hint(const std::string& id) = 0;
  // The host's e-mail sender: whether one is registered, the store's e-mail
  // entries for Send Password, and one call of the sender.
  virtual bool MailAvailable() = 0;
  virtual std::vector<MailEntry> MailEntries() = 0;
  virtual void SendMail(const std::vector<MailRecord>& records) = 0;
  // The named event "KW_PASS_Login_Cancel": reset when a Login dialog
  // starts, polled while it is open.
  virtual void ResetLoginCancel() = 0;
  virtual bool LoginCancelSignalled() = 0;
  // A line of the library's trace.
  virtual void Trace(std::string_view text) = 0;
};

}  // namespace kex::keyledger::dialogs
