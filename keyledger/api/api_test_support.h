// Test support for the exported interface: a private data root per test, a
// scripted dialog host, and helpers to add accounts through the store.
#pragma once

#include <gtest/gtest.h>
#include <keyledger/keyledger.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <functional>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "keyledger/api/dialog_host.h"
#include "keyledger/api/library.h"
#include "platform/testing/temp_root.h"
#include "platform/text.h"

namespace kex::keyledger::testing {

// Answers dialogs from scripted queues and records what was shown.
class ScriptedHost : public DialogHost {
 public:
  std::deque<std::optional<LoginInput>> logins;  // one per login dialog run
  std::optional<FirstRunInput> first_run;
  std::optional<ChangePasswordInput> change;
  // Drives the account setup window (a session over the request); none: Cancel.
  std::function<bool(const PasswordSetupRequest&)> password_setup;
  int password_setup_runs = 0;
  std::optional<std::vector<DvrListOp>> valid_group_list;  // nullopt: Cancel
  std::vector<ValidGroupListRequest> valid_group_requests;
  // Drives the directory settings dialog; none: Cancel.
  std::function<bool(const DirectorySettingsRequest&)> directory_settings;

  std::deque<std::optional<LoginInput>> confirmations;  // one per confirmation dialog run
  std::deque<std::optional<std::string>> token_codes;
  std::optional<std::filesystem::path> token_save_file;
  std::optional<std::filesystem::path> token_file;
  bool answer_yes = false;
  bool timed_messages_work = true;

  std::vector<MessageRequest> messages;  // plain and timed
  std::vector<MessageRequest> questions;
  int confirm_dialogs_created = 0;
  std::vector<ConfirmRequest> confirm_requests;
  int confirm_runs = 0;
  int login_dialogs_created = 0;
  int login_runs = 0;
  std::vector<LoginRequest> login_requests;
  std::optional<FirstRunRequest> first_run_request;

  void ShowMessage(const MessageRequest& request) override { messages.push_back(request); }

  std::unique_ptr<LoginDialog> CreateLoginDialog(const LoginRequest& request) override {
    ++login_dialogs_created;
    login_requests.push_back(request);
    return std::make_unique<Dialog>(*this);
  }
  std::optional<FirstRunInput> RunFirstRun(const FirstRunRequest& request) override {
    first_run_request = request;
    return first_run;
  }
  std::optional<ChangePasswordInput> RunChangePassword(const ChangePasswordRequest&) override { return change; }
  bool RunPasswordSetup(const PasswordSetupRequest& request) override {
    ++password_setup_runs;
    return password_setup ? password_setup(request) : false;
  }
  std::optional<std::vector<DvrListOp>> RunValidGroupList(const ValidGroupListRequest& request) override {
    valid_group_requests.push_back(request);
    return valid_group_list;
  }

  bool RunDirectorySettings(const DirectorySettingsRequest& request) override {
    return directory_settings ? directory_settings(request) : false;
  }

  std::unique_ptr<LoginDialog> CreateConfirmDialog(const ConfirmRequest& request) override {
    ++confirm_dialogs_created;
    confirm_requests.push_back(request);
    return std::make_unique<Queue>(confirmations, confirm_runs);
  }
  bool ShowTimedMessage(const MessageRequest& request, std::chrono::milliseconds) override {
    if (!timed_messages_work) return false;
    messages.push_back(request);
    return true;
  }
  bool AskYesNo(const MessageRequest& request) override {
    questions.push_back(request);
    return answer_yes;
  }
  std::optional<std::string> RunTokenCode(KL_WINDOW, bool) override {
    if (token_codes.empty()) return std::nullopt;
    std::optional<std::string> next = token_codes.front();
    token_codes.pop_front();
    return next;
  }
  std::optional<std::filesystem::path> ChooseTokenSaveFile(KL_WINDOW) override { return token_save_file; }
  std::optional<std::filesystem::path> ChooseTokenFile(KL_WINDOW, const std::string&) override { return token_file; }

 private:
  // Answers from a queue (the confirmation dialog).
  class Queue : public LoginDialog {
   public:
    Queue(std::deque<std::optional<LoginInput>>& answers, int& runs) : answers_(answers), runs_(runs) {}
    std::optional<LoginInput> Run() override {
      ++runs_;
      if (answers_.empty()) return std::nullopt;
      std::optional<LoginInput> next = answers_.front();
      answers_.pop_front();
      return next;
    }

   private:
    std::deque<std::optional<LoginInput>>& answers_;
    int& runs_;
  };

  class Dialog : public LoginDialog {
   public:
    explicit Dialog(ScriptedHost& host) : host_(host) {}
    std::optional<LoginInput> Run() override {
      ++host_.login_runs;
      if (host_.logins.empty()) return std::nullopt;
      std::optional<LoginInput> next = host_.logins.front();
      host_.logins.pop_front();
      return next;
    }

   private:
    ScriptedHost& host_;
  };
};

// A library on a fresh data root (KEX_ROOT) with a scripted host.
class LibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ::setenv("KEX_ROOT", temp_.path().c_str(), 1);
    SetDialogHost(&host_);
  }
  void TearDown() override {
    Library::Get().Shutdown();
    SetDialogHost(nullptr);
  }

  // InitialPassword, then the first run through the login dialog: Guest and
  // the Supervisor "admin" / "secret".
  void InitWithSupervisor() {
    ASSERT_EQ(InitialPassword(), 1);
    host_.first_run = FirstRunInput{"admin", "secret", "my hint", "", false, false};
    KL_PRIVILEGE_RECORD_64 r{};
    ASSERT_EQ(LoginDialogEx_64(1, 0, nullptr, 1, &r, 0, 0, 0, 0, 0) & 0xFFFF, PW_ERROR_OK);
  }

  // Adds an account through the store (level 1, 3, 7 or 15).
  void AddAccount(const std::string& id, const std::string& password, uint16_t level,
                  uint32_t flags = 0) {
    CMyButler& store = Library::Get().butler();
    AccountInfo info;
    info.id = id;
    info.password = password;
    info.level = level;
    info.pages.assign(kPageSlots, PrivilegeSet{});
    for (int p = 0; p < kPageSlots; ++p) {
      info.pages[p].camera_mask = 0x100 + p;
      info.pages[p].fn = static_cast<uint16_t>(0x10 + p);
      info.pages[p].audio_mask = 0x200 + p;
      info.pages[p].fn2 = static_cast<uint16_t>(0x20 + p);
    }
    const uint32_t f = flags;
    std::memcpy(&info.settings[offsetof(AccountRecord, flags) - kSettingsOffset], &f, sizeof f);
    const uint16_t never = 0xFFFF;  // last-use year: never used
    std::memcpy(&info.settings[offsetof(AccountRecord, last_use) - kSettingsOffset], &never, sizeof never);
    ASSERT_EQ(store.AddAccount(info), StoreResult::kOk);
    ASSERT_TRUE(store.Save().ok());
  }

  static KL_PRIVILEGE_RECORD_64 Record(const std::string& id, const std::string& password) {
    KL_PRIVILEGE_RECORD_64 r{};
    platform::text::CopyToField(r.id, id);
    platform::text::CopyToField(r.password, password);
    return r;
  }

  kex::testing::TempRoot temp_;
  ScriptedHost host_;
};

inline uint16_t Code(KL_RESULT r) { return static_cast<uint16_t>(r & 0xFFFF); }

// A copy of a field of a packed record (gtest's matchers take references,
// which a packed field cannot give).
template <typename T>
T Value(T v) {
  return v;
}

}  // namespace kex::keyledger::testing
