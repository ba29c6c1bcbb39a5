// QtConsoleUi: the console's questions asked with real windows. Messages
// and yes/no questions are message boxes captioned with the program title
// (above every window when asked, right to left when the language is),
// files and folders come from the desktop's file dialogs, dialog models run
// in their views (dialog_views.h), the repair in its progress window.
//
// Every one of them runs modally, that is in a nested event loop. While one
// is open, posted work of the console must wait (it may assume that no
// dialog is open, or delete what the dialog edits): the ui counts the modal
// windows it has open (modal_open()) and calls its "modal closed" callback
// when the last one closes, so that the console loop runs what waited
// (QtConsoleLoop). Anything else that nests the event loop on the console's
// behalf (a popup menu, a dialog of the account library) opens a ModalScope.
//
// What only the main window can do (the account menu, raising the window,
// the notification window) is passed on to the window attached with
// Attach(); before one is attached these do nothing.
//
// Ownership: the ui keeps a copy of the context (whose language and message
// sink must outlive it) and does not own the window. Thread-safety: GUI
// thread only, which is the console thread.
#pragma once

#include <QPointer>
#include <QWidget>
#include <filesystem>
#include <functional>
#include <optional>

#include "gatekeep/console/console_ui.h"
#include "gatekeep/qt/dialog_context.h"

namespace kex::gatekeep::qt {

// What the console asks of its main window.
class ConsoleWindowHooks {
 public:
  virtual ~ConsoleWindowHooks() = default;
  virtual void ShowAccountMenu() = 0;
  virtual void RaiseWindow() = 0;
  virtual void ShowNotifications(bool center) = 0;
  virtual bool NotificationsVisible() const = 0;
};

class QtConsoleUi : public console::ConsoleUi {
 public:
  // Picks a file for a request; nullopt when the person cancels.
  using FileChooser = std::function<std::optional<std::filesystem::path>(QWidget* parent,
                                                                         const console::FileRequest& request)>;

  explicit QtConsoleUi(DialogContext context);

  // The window the ui's windows belong to, and that carries out the hooks;
  // null detaches.
  void Attach(QWidget* window, ConsoleWindowHooks* hooks);
  const DialogContext& context() const { return context_; }

  // True while a modal window that the ui opened (or a ModalScope) is open.
  bool modal_open() const { return modal_depth_ > 0; }
  int modal_depth() const { return modal_depth_; }
  // Called each time the last modal window has closed.
  void set_on_modal_closed(std::function<void()> callback) { on_modal_closed_ = std::move(callback); }
  // Replaces the desktop's file dialog (tests).
  void set_file_chooser(FileChooser chooser) { choose_file_ = std::move(chooser); }

  // Counts as an open modal window while it lives.
  class ModalScope {
   public:
    explicit ModalScope(QtConsoleUi& ui) : ui_(ui) { ++ui_.modal_depth_; }
    ~ModalScope();
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

   private:
    QtConsoleUi& ui_;
  };

  // console::ConsoleUi
  void ShowMessage(const console::ConsoleMessage& message) override;
  bool AskYesNo(const console::ConsoleQuestion& question) override;
  std::optional<std::filesystem::path> ChooseFile(const console::FileRequest& request) override;
  std::optional<std::filesystem::path> ChooseFolder(const std::filesystem::path& start) override;
  bool RunDialog(console::ConsoleDialog& dialog) override;
  bool RunRepair(console::RepairSession& session) override;
  void ShowAccountMenu() override;
  void RaiseWindow() override;
  void ShowNotifications(bool center) override;
  bool NotificationsVisible() const override;

 private:
  // A message box with `buttons`; true for Yes or OK.
  bool Box(const std::string& text, console::MessageIcon icon, bool topmost, bool question);

  DialogContext context_;
  QPointer<QWidget> window_;
  ConsoleWindowHooks* hooks_ = nullptr;
  int modal_depth_ = 0;
  std::function<void()> on_modal_closed_;
  FileChooser choose_file_;
};

}  // namespace kex::gatekeep::qt
