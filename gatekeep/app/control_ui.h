// The console's ui in a server without a window: RoutingUi hands every
// question to the ui of the moment, which is the headless ui, or a
// ControlUi while a request of the control channel runs. A ControlUi
// answers as the request says and keeps the messages for the reply.
//
// Thread-safety: the console thread uses them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "gatekeep/console/console_ui.h"

namespace kex::gatekeep::app {

class RoutingUi : public console::ConsoleUi {
 public:
  explicit RoutingUi(console::ConsoleUi* target) : target_(target) {}
  void set_target(console::ConsoleUi* target) { target_ = target; }
  console::ConsoleUi* target() const { return target_; }

  void ShowMessage(const console::ConsoleMessage& m) override { target_->ShowMessage(m); }
  bool AskYesNo(const console::ConsoleQuestion& q) override { return target_->AskYesNo(q); }
  std::optional<std::filesystem::path> ChooseFile(const console::FileRequest& r) override {
    return target_->ChooseFile(r);
  }
  std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path& start) override {
    return target_->ChooseFolder(start);
  }
  bool RunDialog(console::ConsoleDialog& d) override { return target_->RunDialog(d); }
  bool RunRepair(console::RepairSession& s) override { return target_->RunRepair(s); }
  void ShowAccountMenu() override { target_->ShowAccountMenu(); }
  void RaiseWindow() override { target_->RaiseWindow(); }
  void ShowNotifications(bool center) override { target_->ShowNotifications(center); }
  bool NotificationsVisible() const override { return target_->NotificationsVisible(); }

 private:
  console::ConsoleUi* target_;
};

class ControlUi : public console::ConsoleUi {
 public:
  // Fills a dialog for the request; false cancels it.
  using Filler = std::function<bool(console::ConsoleDialog&)>;

  bool yes = false;  // the answer to every question
  Filler fill;       // empty: every dialog is cancelled
  std::vector<std::string> messages;  // shown messages and refused dialog checks

  void ShowMessage(const console::ConsoleMessage& m) override { messages.push_back(m.text); }
  bool AskYesNo(const console::ConsoleQuestion&) override { return yes; }
  std::optional<std::filesystem::path> ChooseFile(const console::FileRequest&) override { return std::nullopt; }
  std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path&) override { return std::nullopt; }
  bool RunDialog(console::ConsoleDialog& dialog) override {
    if (!fill || !fill(dialog)) return false;
    const console::DialogCheck check = dialog.Accept();
    if (!check.ok) messages.push_back(check.message.text);
    return check.ok;
  }
  // A repair is never run on a request's behalf.
  bool RunRepair(console::RepairSession&) override { return false; }
};

}  // namespace kex::gatekeep::app
