// Test support for the dialog views: DialogServices answered from plain
// fields, and the message boxes the views show, recorded and answered
// without a window.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt::testing {

class FakeServices : public dialogs::DialogServices {
 public:
  uint32_t version() const override { return dialogs::kDialogServicesVersion; }
  // `texts` first; otherwise "[KEY]" with `echo_keys`, else "" (the views'
  // fallbacks).
  std::string Text(std::string_view key) override {
    const auto it = texts.find(std::string(key));
    if (it != texts.end()) return it->second;
    return echo_keys ? "[" + std::string(key) + "]" : std::string();
  }
  dialogs::LanguageLook Look() override { return look; }
  std::optional<std::string> Hint(const std::string& id) override {
    const auto it = hints.find(id);
    return it == hints.end() ? std::nullopt : std::optional<std::string>(it->second);
  }
  bool MailAvailable() override { return mail_available; }
  std::vector<dialogs::MailEntry> MailEntries() override { return entries; }
  void SendMail(const std::vector<dialogs::MailRecord>& records) override { sent.push_back(records); }
  void ResetLoginCancel() override {
    cancel = false;
    ++cancel_resets;
  }
  bool LoginCancelSignalled() override { return cancel; }
  void Trace(std::string_view) override {}

  std::map<std::string, std::string> texts;
  bool echo_keys = false;
  dialogs::LanguageLook look;
  std::map<std::string, std::string> hints;
  bool mail_available = true;
  std::vector<dialogs::MailEntry> entries;
  std::vector<std::vector<dialogs::MailRecord>> sent;
  bool cancel = false;
  int cancel_resets = 0;
};

// While it lives, every message box of the views is recorded and answered
// with `answer` (OK/Yes when true).
class MessageLog {
 public:
  MessageLog()
      : scope_([this](QWidget*, const dialogs::DialogMessage& m) {
          shown.push_back(m);
          return answer;
        }) {}

  std::vector<dialogs::DialogMessage> shown;
  bool answer = true;

 private:
  ScopedMessageAnswer scope_;
};

}  // namespace kex::keyledger::qt::testing
