/*
 * Implements the library's DialogHost with Qt. Each request builds the matching dialogs model from
 * the request and the services' text lookup. It then makes, styles, parents and runs that model's
 * view modally inside GuiThread::Run, and copies the model's results back once the view is
 * accepted. Every entry point first gets the GUI thread through Gui(); when none opens, it returns
 * its failure value after Gui() has traced the reason. Login and confirm dialogs keep their model
 * and view across Run calls, while every other flow builds and destroys its model and view within
 * one call.
 */
#include "keyledger/qt/qt_dialog_host.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTreeView>

#include <memory>

#include "keyledger/dialogs/change_password_model.h"
#include "keyledger/dialogs/confirm_model.h"
#include "keyledger/dialogs/directory_settings_model.h"
#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/dialogs/first_run_model.h"
#include "keyledger/dialogs/login_model.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/dialogs/privilege_pages.h"
#include "keyledger/dialogs/sheet_editor.h"
#include "keyledger/dialogs/small_dialogs.h"
#include "keyledger/qt/change_password_view.h"
#include "keyledger/qt/dialog_state_probe.h"
#include "keyledger/qt/confirm_view.h"
#include "keyledger/qt/directory_settings_view.h"
#include "keyledger/qt/first_run_view.h"
#include "keyledger/qt/gui_thread.h"
#include "keyledger/qt/login_view.h"
#include "keyledger/qt/parent_window.h"
#include "keyledger/qt/password_setup_view.h"
#include "keyledger/qt/privilege_sheet_view.h"
#include "keyledger/qt/timed_message_view.h"
#include "keyledger/qt/token_code_view.h"
#include "keyledger/qt/valid_group_list_view.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::DialogServices;

dialogs::TextLookup Texts(DialogServices& services) {
  // Captures the services by reference, so the returned lookup, and any model holding it, must not
  // outlive the services.
  return [&services](std::string_view key) { return services.Text(key); };
}

dialogs::MessageKind KindOf(MessageIcon icon) {
  // Any icon not listed here is shown as information.
  switch (icon) {
    case MessageIcon::kWarning: return dialogs::MessageKind::kWarning;
    case MessageIcon::kError: return dialogs::MessageKind::kError;
    case MessageIcon::kQuestion: return dialogs::MessageKind::kQuestion;
    default: return dialogs::MessageKind::kInformation;
  }
}

// Runs a modal view on the GUI thread: made there with its parent, shown,
// and deleted there.
template <typename View, typename Make, typename Done>
void RunModal(GuiThread& gui, KL_WINDOW parent, DialogServices& services, Make make, Done done) {
  // The lambda captures this frame's make, done and parent by reference. It relies on the calling
  // thread waiting while the GUI thread runs it.
  gui.Run([&] {
    // The view is made on the GUI thread with a local parent widget standing for the foreign
    // window handle. It is destroyed when the lambda ends, still on that thread.
    std::unique_ptr<View> view = make(LocalParent(parent));
    ApplyLook(*view, services.Look());
    AttachToForeignParent(*view, parent);
    const int result = view->exec();
    // done runs while the view still exists, so it can read fields from it, as the token code flow
    // does.
    done(*view, result == QDialog::Accepted);
  });
}

// One login call's dialog: the model and the view serve every attempt; the
// view goes on the GUI thread.
class QtLoginDialog : public LoginDialog {
 public:
  QtLoginDialog(GuiThread& gui, DialogServices& services, const LoginRequest& request)
      : gui_(gui),
        services_(services),
        parent_(request.parent),
        model_(dialogs::LoginSetup{request.ids, request.option_a, request.option_b, services.MailAvailable()},
               Texts(services)) {}

  ~QtLoginDialog() override {
    // The view was made on the GUI thread, so it is deleted there too. Run waits, so `this` stays
    // valid until the reset is done.
    gui_.Run([this] { view_.reset(); });
  }

  std::optional<LoginInput> Run() override {
    bool ok = false;
    gui_.Run([&] {
      // Only the first Run makes the view. Later attempts reuse the same view and model, so what
      // was typed before is still there.
      if (!view_) {
        view_ = std::make_unique<LoginView>(model_, services_, LocalParent(parent_));
        ApplyLook(*view_, services_.Look());
        AttachToForeignParent(*view_, parent_);
      }
      ok = view_->exec() == QDialog::Accepted;
    });
    if (!ok) return std::nullopt;
    // The model belongs to this object, so its id and password can be read on the calling thread
    // after the GUI work has finished.
    return LoginInput{model_.id(), model_.password()};
  }

 private:
  GuiThread& gui_;
  DialogServices& services_;
  KL_WINDOW parent_;
  dialogs::LoginModel model_;
  std::unique_ptr<LoginView> view_;  // made, used and deleted on the GUI thread
};

class QtConfirmDialog : public LoginDialog {
 public:
  QtConfirmDialog(GuiThread& gui, DialogServices& services, const ConfirmRequest& request)
      : gui_(gui),
        services_(services),
        parent_(request.parent),
        model_(dialogs::ConfirmSetup{request.dual, request.ids, request.text, request.option_a, request.option_b},
               Texts(services)) {}

  ~QtConfirmDialog() override {
    gui_.Run([this] { view_.reset(); });
  }

  std::optional<LoginInput> Run() override {
    bool ok = false;
    gui_.Run([&] {
      if (!view_) {
        view_ = std::make_unique<ConfirmView>(model_, services_, LocalParent(parent_));
        ApplyLook(*view_, services_.Look());
        AttachToForeignParent(*view_, parent_);
      }
      ok = view_->exec() == QDialog::Accepted;
    });
    if (!ok) return std::nullopt;
    // Only the first id and password pair (index 0) is returned, whatever request.dual is.
    return LoginInput{model_.id(0), model_.password(0)};
  }

 private:
  GuiThread& gui_;
  DialogServices& services_;
  KL_WINDOW parent_;
  dialogs::ConfirmModel model_;
  std::unique_ptr<ConfirmView> view_;
};

class QtDialogHost : public DialogHost {
 public:
  explicit QtDialogHost(DialogServices& services) : services_(services) {}

  void ShowMessage(const MessageRequest& request) override {
    GuiThread* gui = Gui();
    // Without a GUI thread the message is not shown. Only the trace from Gui() records it.
    if (gui == nullptr) return;
    gui->Run([&] {
      // Plain messages always have a single OK button, and the result of ShowDialogMessage is
      // ignored.
      dialogs::DialogMessage m{request.text, request.title, KindOf(request.icon), dialogs::MessageButtons::kOk};
      (void)ShowDialogMessage(LocalParent(request.parent), m, services_.Look());
    });
  }

  bool AskYesNo(const MessageRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return false;
    bool yes = false;
    gui->Run([&] {
      dialogs::DialogMessage m{request.text, request.title, dialogs::MessageKind::kQuestion,
                               dialogs::MessageButtons::kYesNo};
      // The answer is ShowDialogMessage's result. It stays false when there is no GUI thread.
      yes = ShowDialogMessage(LocalParent(request.parent), m, services_.Look());
    });
    return yes;
  }

  bool ShowTimedMessage(const MessageRequest& request, std::chrono::milliseconds duration) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return false;
    dialogs::TimedMessage m;
    m.text = request.text;
    m.caption = request.title;
    // Rounds up to whole seconds: 1500 ms gives (1500 + 999) / 1000 = 2, 1000 ms gives 1, and 0 ms
    // gives 0.
    m.seconds = static_cast<int>((duration.count() + 999) / 1000);
    RunModal<TimedMessageView>(
        *gui, request.parent, services_, [&](QWidget* parent) { return std::make_unique<TimedMessageView>(m, parent); },
        [](TimedMessageView&, bool) {});
    // True once the message has run, whatever happened in it. False only when there was no GUI
    // thread.
    return true;
  }

  std::unique_ptr<LoginDialog> CreateLoginDialog(const LoginRequest& request) override {
    GuiThread* gui = Gui();
    // Null when there is no GUI thread. The returned dialog keeps references to the GUI thread and
    // to services_.
    if (gui == nullptr) return nullptr;
    return std::make_unique<QtLoginDialog>(*gui, services_, request);
  }

  std::unique_ptr<LoginDialog> CreateConfirmDialog(const ConfirmRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return nullptr;
    return std::make_unique<QtConfirmDialog>(*gui, services_, request);
  }

  std::optional<FirstRunInput> RunFirstRun(const FirstRunRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    // Made on the calling thread and used by the view on the GUI thread while this thread waits.
    // Its fields are read only after RunModal returns.
    dialogs::FirstRunModel model(request.allow_removing, Texts(services_));
    bool ok = false;
    RunModal<FirstRunView>(
        *gui, request.parent, services_,
        [&](QWidget* parent) { return std::make_unique<FirstRunView>(model, services_, parent); },
        [&](FirstRunView&, bool accepted) { ok = accepted; });
    if (!ok) return std::nullopt;
    return FirstRunInput{model.id(), model.password(), model.hint(), model.email(), model.auto_login(),
                         model.allow_removing()};
  }

  std::optional<ChangePasswordInput> RunChangePassword(const ChangePasswordRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    // The two numeric options become flags: any nonzero value is true.
    dialogs::ChangePasswordModel model({request.id, request.case_sensitive, request.option_a != 0, request.option_b != 0},
                                       Texts(services_));
    bool ok = false;
    RunModal<ChangePasswordView>(
        *gui, request.parent, services_,
        [&](QWidget* parent) { return std::make_unique<ChangePasswordView>(model, services_, parent); },
        [&](ChangePasswordView&, bool accepted) { ok = accepted; });
    if (!ok) return std::nullopt;
    ChangePasswordInput in;
    in.id = model.id();
    in.old_password = model.current_password();
    in.new_password = model.new_password();
    in.hint = model.new_hint();
    // These record whether a new password or hint was entered, so a caller can tell an empty new
    // value from no change.
    in.new_password_entered = model.change_password();
    in.new_hint_entered = model.change_hint();
    return in;
  }

  bool RunPasswordSetup(const PasswordSetupRequest& request) override {
    GuiThread* gui = Gui();
    // The snapshot and backend are checked before anything is built, because both are dereferenced
    // below.
    if (gui == nullptr || request.snapshot == nullptr || request.backend == nullptr) return false;
    bool ok = false;
    gui->Run([&] {
      // The sheet first: the session loads the first account into it.
      dialogs::PrivilegeSheetModel sheet_model(dialogs::ReadPageDefinitions(dialogs::MeminiText(), Texts(services_)),
                                               Texts(services_));
      auto sheet_view = std::make_unique<PrivilegeSheetView>(sheet_model, services_.Look());
      dialogs::SheetEditor editor(sheet_model);
      // Installed before the session is constructed, so the first account it loads also redraws
      // the sheet view.
      editor.set_on_load([view = sheet_view.get()] { view->Reload(); });
      // The snapshot is moved out of the request, so the caller's snapshot is left moved-from.
      dialogs::PasswordSetupSession session(std::move(*request.snapshot), *request.backend, editor, Texts(services_));
      // Locals are destroyed in reverse order. The window therefore goes before the session,
      // editor, sheet view and sheet model it refers to.
      PasswordSetupView window(session, services_, sheet_view.get(), LocalParent(request.parent));
      ApplyLook(window, services_.Look());
      AttachToForeignParent(window, request.parent);
      ok = window.exec() == QDialog::Accepted;
    });
    return ok;
  }

  std::optional<std::vector<DvrListOp>> RunValidGroupList(const ValidGroupListRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    dialogs::ValidGroupListModel model(request.dvrs, request.groups, request.read_only, Texts(services_));
    bool ok = false;
    gui->Run([&] {
      ValidGroupListView view(model, services_, LocalParent(request.parent));
      ApplyLook(view, services_.Look());
      AttachToForeignParent(view, request.parent);
      // The probe is held until exec returns. Whether one is made depends on the environment.
      const std::unique_ptr<DialogStateProbe> probe =
          DialogStateProbe::FromEnvironment(view, view.findChild<QTreeView*>("groups"));
      ok = view.exec() == QDialog::Accepted;
    });
    if (!ok) return std::nullopt;
    // The list operations are collected by the model during the dialog and read only after
    // acceptance.
    return model.operations();
  }

  bool RunDirectorySettings(const DirectorySettingsRequest& request) override {
    GuiThread* gui = Gui();
    if (gui == nullptr || request.snapshot == nullptr || request.backend == nullptr) return false;
    bool ok = false;
    gui->Run([&] {
      // This model is built inside Run, on the GUI thread, and it receives the snapshot by move.
      dialogs::DirectorySettingsModel model(std::move(*request.snapshot), Texts(services_));
      DirectorySettingsView view(model, *request.backend, services_, LocalParent(request.parent));
      ApplyLook(view, services_.Look());
      AttachToForeignParent(view, request.parent);
      ok = view.exec() == QDialog::Accepted;
    });
    return ok;
  }

  std::optional<std::string> RunTokenCode(KL_WINDOW parent, bool proof) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    std::optional<std::string> code;
    RunModal<TokenCodeView>(
        *gui, parent, services_, [&](QWidget* p) { return std::make_unique<TokenCodeView>(proof, services_, p); },
        [&](TokenCodeView& view, bool accepted) {
          // The code is copied only on acceptance. A cancelled dialog leaves nullopt.
          if (accepted) code = view.code();
        });
    return code;
  }

  std::optional<std::filesystem::path> ChooseTokenSaveFile(KL_WINDOW parent) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> path;
    gui->Run([&] {
      // Offers "Token.smt" as the default name, with filters for .smt files first and then all
      // files.
      const QString chosen = QFileDialog::getSaveFileName(LocalParent(parent), QString(), QStringLiteral("Token.smt"),
                                                          QStringLiteral("SafeModeToken(*.smt);;All Files(*)"));
      if (chosen.isEmpty()) return;
      std::string file = S(chosen);
      // Appends ".smt" only when the chosen name has no extension at all. For example, "key"
      // becomes "key.smt", while "key.bin" and "key.smt" are kept as they are.
      if (!file.ends_with(".smt") && std::filesystem::path(file).extension().empty()) file += ".smt";
      path = file;
    });
    return path;
  }

  std::optional<std::filesystem::path> ChooseTokenFile(KL_WINDOW parent, const std::string& title) override {
    GuiThread* gui = Gui();
    if (gui == nullptr) return std::nullopt;
    std::optional<std::filesystem::path> path;
    gui->Run([&] {
      const QString chosen = QFileDialog::getOpenFileName(LocalParent(parent), Q(title), QString(),
                                                          QStringLiteral("SafeModeToken(*.smt);;All Files(*)"));
      // A cancelled dialog returns an empty string, which leaves nullopt.
      if (!chosen.isEmpty()) path = S(chosen);
    });
    return path;
  }

 private:
  GuiThread* Gui() {
    std::string why;
    // Asked on every call, so each failing request traces its own reason.
    GuiThread* gui = GuiThread::Open(&why);
    if (gui == nullptr) services_.Trace("No dialogs: " + why);
    return gui;
  }

  DialogServices& services_;
};

}  // namespace

DialogHost* OpenQtDialogHost(dialogs::DialogServices* services, uint32_t version) {
  if (services == nullptr) return nullptr;
  // Both the version the caller was built against and the one the services report must equal this
  // plugin's version.
  if (version != dialogs::kDialogServicesVersion || services->version() != dialogs::kDialogServicesVersion) {
    services->Trace("The dialog plugin was built for another version of the library");
    return nullptr;
  }
  std::string why;
  // When a Qt application already exists, the display check is skipped. Otherwise a display must
  // be available.
  if (QCoreApplication::instance() == nullptr && !DisplayAvailable(&why)) {
    services->Trace("No dialogs: " + why);
    return nullptr;
  }
  // Made by the first call that gets this far and never deleted. Later calls return the same host,
  // which is still bound to the first call's services.
  static QtDialogHost* host = new QtDialogHost(*services);  // lives as long as the process
  return host;
}

}  // namespace kex::keyledger::qt
