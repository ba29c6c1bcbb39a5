// The Login dialog: a banner, the ID list and password, Forgot Password,
// Change Password, Send Password, the e-mail explanation, the on-screen
// keyboard, the count-down row and OK/Cancel. Every rule is LoginModel's;
// the view shows it and forwards what the user did and its timers' ticks.
//
// The same view is exec()'d once per attempt: each showing starts a run
// (model Start(), the cancel event reset, the ID list refilled, the
// count-down (1 s), idle watch (1 s) and cancel-event poll (100 ms) timers
// started). Accepted means OK: the model holds the ID and password typed.
// The cancel event, or the count-down reaching 0, closes it as Rejected.
//
// "Change Password" has no action of its own in this dialog.
//
// Object names: "banner", "id", "password", "forgot", "changePassword",
// "send", "mailHelp", "keyboard", "countdownLabel", "countdown", "ok",
// "cancel".
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>
#include <QTimer>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/login_model.h"
#include "keyledger/qt/view_support.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace kex::keyledger::qt {

class LoginView final : public QDialog {
  Q_OBJECT

 public:
  LoginView(dialogs::LoginModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;
  void reject() override;
  void done(int result) override;

  // The timers' slots: public so that tests drive them without waiting.
  void CountdownTick();
  void IdleTick();
  void CancelPoll();

 protected:
  void showEvent(QShowEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BeginRun();
  void Forgot();
  void SendPassword();
  void ShowMailHelp();
  // The count-down row as the model has it.
  void Refresh();
  void End(dialogs::DialogEnd end);

  dialogs::LoginModel& model_;
  dialogs::DialogServices& services_;
  dialogs::LanguageLook look_;
  bool loading_ = false;  // the view is filling the boxes itself
  FocusTracker focus_;
  QComboBox* id_ = nullptr;
  QLineEdit* password_ = nullptr;
  QPushButton* send_ = nullptr;
  QLabel* countdown_caption_ = nullptr;
  QLabel* countdown_ = nullptr;
  QTimer countdown_timer_;
  QTimer idle_timer_;
  QTimer cancel_timer_;
};

}  // namespace kex::keyledger::qt
