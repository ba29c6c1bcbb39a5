// The Change Password dialog: ID and current password, "New Password "
// with the new password, the strength meter and the confirmation, "New
// Hint" with the new hint, the on-screen keyboard, OK and Cancel, and in
// remote mode the authentication server's state icon. Every rule is
// ChangePasswordModel's: the view forwards what was typed and ticked and
// shows which boxes may be edited, the meter's grade and whether OK may be
// pressed. OK: a refusal is shown and the dialog stays; otherwise it closes
// as Accepted with the model holding the change.
//
// Object names: "id", "password", "newPasswordCheck", "newPasswordLabel",
// "newPassword", "meter", "confirmationLabel", "confirmation",
// "newHintCheck", "newHint", "keyboard", "remoteState", "ok", "cancel".
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>

#include "keyledger/dialogs/change_password_model.h"
#include "keyledger/dialogs/dialog_services.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace kex::keyledger::qt {

class StrengthMeter;

class ChangePasswordView final : public QDialog {
  Q_OBJECT

 public:
  ChangePasswordView(dialogs::ChangePasswordModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;

 private:
  // Enabled boxes, the hint box's text, the meter and OK as the model has
  // them.
  void ShowModel();

  dialogs::ChangePasswordModel& model_;
  dialogs::LanguageLook look_;
  QLabel* new_password_label_ = nullptr;
  QLineEdit* new_password_ = nullptr;
  StrengthMeter* meter_ = nullptr;
  QLabel* confirmation_label_ = nullptr;
  QLineEdit* confirmation_ = nullptr;
  QLineEdit* new_hint_ = nullptr;
  QPushButton* ok_ = nullptr;
};

}  // namespace kex::keyledger::qt
