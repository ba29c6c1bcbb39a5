#include "keyledger/api/checked_dialog_host.h"

#include <cassert>
#include <mutex>

#include "keyledger/api/dialog_plugin.h"
#include "keyledger/api/library.h"

namespace kex::keyledger {
namespace {

void CheckNoLocks() {
  Library& lib = Library::Get();
  (void)lib;
  assert(!(lib.initialized() && lib.LocksHeldByCallingThread()) && "a dialog opened under a library mutex");
}

class CheckedLoginDialog : public LoginDialog {
 public:
  explicit CheckedLoginDialog(std::unique_ptr<LoginDialog> inner) : inner_(std::move(inner)) {}
  std::optional<LoginInput> Run() override {
    CheckNoLocks();
    return inner_->Run();
  }

 private:
  std::unique_ptr<LoginDialog> inner_;
};

std::unique_ptr<LoginDialog> Wrap(std::unique_ptr<LoginDialog> inner) {
  if (!inner) return nullptr;
  return std::make_unique<CheckedLoginDialog>(std::move(inner));
}

class CheckedDialogHost : public DialogHost {
 public:
  explicit CheckedDialogHost(DialogHost* inner) : inner_(inner) {}

  void ShowMessage(const MessageRequest& r) override {
    CheckNoLocks();
    inner_->ShowMessage(r);
  }
  std::unique_ptr<LoginDialog> CreateLoginDialog(const LoginRequest& r) override {
    CheckNoLocks();
    return Wrap(inner_->CreateLoginDialog(r));
  }
  std::optional<FirstRunInput> RunFirstRun(const FirstRunRequest& r) override {
    CheckNoLocks();
    return inner_->RunFirstRun(r);
  }
  std::optional<ChangePasswordInput> RunChangePassword(const ChangePasswordRequest& r) override {
    CheckNoLocks();
    return inner_->RunChangePassword(r);
  }
  bool RunPasswordSetup(const PasswordSetupRequest& request) override {
    CheckNoLocks();
    return inner_->RunPasswordSetup(request);
  }
  std::optional<std::vector<DvrListOp>> RunValidGroupList(const ValidGroupListRequest& request) override {
    CheckNoLocks();
    return inner_->RunValidGroupList(request);
  }
  bool RunDirectorySettings(const DirectorySettingsRequest& request) override {
    CheckNoLocks();
    return inner_->RunDirectorySettings(request);
  }
  std::unique_ptr<LoginDialog> CreateConfirmDialog(const ConfirmRequest& r) override {
    CheckNoLocks();
    return Wrap(inner_->CreateConfirmDialog(r));
  }
  bool ShowTimedMessage(const MessageRequest& r, std::chrono::milliseconds d) override {
    CheckNoLocks();
    return inner_->ShowTimedMessage(r, d);
  }
  bool AskYesNo(const MessageRequest& r) override {
    CheckNoLocks();
    return inner_->AskYesNo(r);
  }
  std::optional<std::string> RunTokenCode(KL_WINDOW parent, bool proof) override {
    CheckNoLocks();
    return inner_->RunTokenCode(parent, proof);
  }
  std::optional<std::filesystem::path> ChooseTokenSaveFile(KL_WINDOW parent) override {
    CheckNoLocks();
    return inner_->ChooseTokenSaveFile(parent);
  }
  std::optional<std::filesystem::path> ChooseTokenFile(KL_WINDOW parent, const std::string& title) override {
    CheckNoLocks();
    return inner_->ChooseTokenFile(parent, title);
  }

 private:
  DialogHost* inner_;
};

}  // namespace

DialogHost* ActiveDialogHost() {
  if (DialogHost* set = CurrentDialogHost()) {
    thread_local DialogHost* wrapped_for = nullptr;
    thread_local std::unique_ptr<CheckedDialogHost> wrapper;
    if (wrapped_for != set) {
      wrapper = std::make_unique<CheckedDialogHost>(set);
      wrapped_for = set;
    }
    return wrapper.get();
  }
  static DialogHost* plugin = nullptr;
  static std::unique_ptr<CheckedDialogHost> plugin_wrapper;
  static std::once_flag once;
  std::call_once(once, [] {
    plugin = PluginDialogHost();
    if (plugin != nullptr) plugin_wrapper = std::make_unique<CheckedDialogHost>(plugin);
  });
  if (plugin_wrapper == nullptr) (void)PluginDialogHost();  // traces why there is none
  return plugin_wrapper.get();
}

}  // namespace kex::keyledger
