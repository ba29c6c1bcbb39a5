// The administrator's dialogs: "Login as Administrator" with its inactivity
// count-down, and "Change Administrator Password". The rules are the models'
// (AdminLoginDialog, ChangePasswordDialog); the views forward what was typed
// and the ticks of their one-second timer.
//
// Object names: login "password", "idle_timer", "ok", "cancel";
// change "old_password", "new_password", "confirmation", "ok", "cancel".
//
// Ownership: the model and the context's language and sink must outlive the
// view. Thread-safety: GUI thread only.
#pragma once

#include "gatekeep/console/admin_dialogs.h"
#include "gatekeep/qt/dialog_view_base.h"

class QLineEdit;
class QTimer;

namespace kex::gatekeep::qt {

class AdminLoginView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  AdminLoginView(console::AdminLoginDialog& model, const DialogContext& context, QWidget* parent = nullptr);

  // The one-second timer's tick: the model's Tick(); closes the dialog as
  // cancelled when the model says the time is up.
  void OnIdleTick();

 protected:
  void TakeFields() override;

 private:
  console::AdminLoginDialog& model_;
  QLineEdit* password_ = nullptr;
  QTimer* idle_timer_ = nullptr;
};

class AdminPasswordView final : public ConsoleDialogView {
  Q_OBJECT

 public:
  AdminPasswordView(console::ChangePasswordDialog& model, const DialogContext& context, QWidget* parent = nullptr);

 protected:
  void TakeFields() override;

 private:
  console::ChangePasswordDialog& model_;
  QLineEdit* old_ = nullptr;
  QLineEdit* new_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
};

}  // namespace kex::gatekeep::qt
