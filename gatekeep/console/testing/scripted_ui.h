// Test support for the console: a ConsoleUi that answers from scripts and
// records what it was asked, a listener and an account library that record
// their calls.
#pragma once

#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "gatekeep/backup/server_backup.h"
#include "gatekeep/console/account_library.h"
#include "gatekeep/console/console_services.h"
#include "gatekeep/console/console_ui.h"

namespace kex::gatekeep::console::testing {

// Answers questions, file choices and dialogs from queues. An empty queue
// answers with the safe answer, no file, or Cancel.
class ScriptedUi : public ConsoleUi {
 public:
  // Fills a dialog; returning false presses Cancel.
  using Filler = std::function<bool(ConsoleDialog&)>;

  std::deque<bool> answers;
  std::deque<std::optional<std::filesystem::path>> files;
  std::deque<Filler> dialogs;
  bool repair_abort = false;  // press Abort on the first progress report

  std::vector<ConsoleMessage> messages;
  std::vector<ConsoleQuestion> questions;
  std::vector<FileRequest> file_requests;
  std::vector<DialogKind> dialogs_run;
  std::vector<DialogCheck> refusals;  // failed OK checks, in order
  int account_menus = 0;
  int repairs = 0;

  void ShowMessage(const ConsoleMessage& m) override { messages.push_back(m); }
  bool AskYesNo(const ConsoleQuestion& q) override {
    questions.push_back(q);
    if (answers.empty()) return q.safe_answer;
    const bool a = answers.front();
    answers.pop_front();
    return a;
  }
  std::optional<std::filesystem::path> ChooseFile(const FileRequest& r) override {
    file_requests.push_back(r);
    if (files.empty()) return std::nullopt;
    auto f = files.front();
    files.pop_front();
    return f;
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path&) override { return std::nullopt; }
  // Each filler is one press of OK (or Cancel); a failed check keeps the
  // dialog open for the next filler.
  bool RunDialog(ConsoleDialog& dialog) override {
    dialogs_run.push_back(dialog.kind());
    while (!dialogs.empty()) {
      Filler fill = std::move(dialogs.front());
      dialogs.pop_front();
      if (!fill(dialog)) return false;
      DialogCheck check = dialog.Accept();
      if (check.ok) return true;
      refusals.push_back(check);
    }
    return false;
  }
  bool RunRepair(RepairSession& session) override {
    ++repairs;
    for (;;) {
      const RepairSession::Progress p = session.Poll();
      if (p.finished) return session.Finish();
      if (repair_abort) {
        session.Abort();
        return false;
      }
    }
  }
  void ShowAccountMenu() override { ++account_menus; }

  // Texts of the messages shown, in order.
  std::vector<std::string> MessageTexts() const {
    std::vector<std::string> out;
    for (const ConsoleMessage& m : messages) out.push_back(m.text);
    return out;
  }
};

// A filler that casts the dialog to `D` and runs `fill` on it; OK.
template <typename D>
ScriptedUi::Filler Fill(std::function<void(D&)> fill) {
  return [fill](ConsoleDialog& dialog) {
    fill(dynamic_cast<D&>(dialog));
    return true;
  };
}
inline ScriptedUi::Filler Cancel() {
  return [](ConsoleDialog&) { return false; };
}

class FakeListener : public ServiceListener {
 public:
  bool secure_layer = true;
  Status start_result;
  int starts = 0;
  int stops = 0;
  std::optional<uint32_t> started_port;
  std::vector<std::pair<uint32_t, uint32_t>> closed;
  std::vector<std::string> forgotten;
  int server_info_sends = 0;
  int decays = 0;

  bool SecureLayerUsable() override { return secure_layer; }
  Status Start(const ServerSettings& settings, const FailoverEntries&) override {
    ++starts;
    if (start_result.ok()) started_port = settings.bind_port;
    return start_result;
  }
  void Stop() override { ++stops; }
  void CloseClient(uint32_t link, uint32_t conn) override { closed.emplace_back(link, conn); }
  void ForgetLogin(std::string_view name, uint32_t) override { forgotten.emplace_back(name); }
  void SendServerInfo(uint32_t conn, const std::array<uint8_t, 1024>&) override {
    if (conn == 0) ++server_info_sends;
  }
  void DecayConnectionCounters() override { ++decays; }
};

class FakeAutorun : public AutorunControl {
 public:
  bool installed = false;
  Status Install() override {
    installed = true;
    return Status::Ok();
  }
  Status Remove() override {
    installed = false;
    return Status::Ok();
  }
};

// An account library that holds only counts and records DVRClientFt calls.
class FakeAccounts : public AccountLibrary, public AccountBackupPort {
 public:
  struct Call {
    int32_t command;
    int32_t kind;
    std::optional<std::string> name;
    std::optional<std::string> new_name;
  };
  bool has_accounts = true;
  bool accounts_unreadable = false;
  int32_t dvr_count = 0;
  uint16_t password_setup_result = KL_WINDOW_OK;
  std::vector<uint64_t> password_setup_parents;
  std::optional<int> directory_settings_result;  // nullopt: the library has no such dialog
  int directory_settings_calls = 0;
  std::vector<Call> calls;
  std::vector<uint8_t> backup_part;
  std::vector<uint8_t> imported;

  AccountsState Accounts() override {
    if (accounts_unreadable) return AccountsState::kUnreadable;
    return has_accounts ? AccountsState::kHeld : AccountsState::kNone;
  }
  int32_t DvrClientCount() override { return dvr_count; }
  uint16_t ClientFt(int32_t command, int32_t kind, std::optional<std::string_view> name,
                    std::optional<std::string_view> new_name) override {
    calls.push_back({command, kind, name ? std::optional<std::string>(*name) : std::nullopt,
                     new_name ? std::optional<std::string>(*new_name) : std::nullopt});
    return 0;
  }
  uint16_t ShowPasswordSetup(uint64_t parent_window) override {
    password_setup_parents.push_back(parent_window);
    return password_setup_result;
  }
  std::optional<int> OpenDirectorySettings() override {
    ++directory_settings_calls;
    return directory_settings_result;
  }
  Result<std::vector<uint8_t>> ExportAccounts() override { return backup_part; }
  bool ImportAccounts(std::span<const uint8_t> part) override {
    imported.assign(part.begin(), part.end());
    return true;
  }
};

}  // namespace kex::gatekeep::console::testing
