// The New Account dialog of the account setup window: ID, password with the
// strength meter, confirmation, hint, the level list (User, PowerUser,
// Supervisor) and the valid group. Every rule is NewAccountModel's: the view
// forwards what was typed and chosen and shows the meter's grade.
//
// The ID is trimmed when its box loses the focus after an edit. OK: the
// model's refusal is shown and the dialog stays open; otherwise it closes as
// Accepted and model.Input() holds the account.
//
// Object names: "newAccount" (the dialog), "newId", "newPassword", "meter",
// "newConfirm", "newHint", "newLevel", "newGroup", "ok", "cancel".
//
// Ownership: `model` and `services` must outlive the view; `groups` is read
// in the constructor only. Thread-safety: GUI thread only.
#pragma once

#include <QDialog>
#include <vector>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/new_account_model.h"
#include "keyledger/store/lists.h"

class QLineEdit;

namespace kex::keyledger::qt {

class StrengthMeter;

class NewAccountView final : public QDialog {
  Q_OBJECT

 public:
  NewAccountView(dialogs::NewAccountModel& model, const std::vector<DvrGroup>& groups,
                 dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  dialogs::NewAccountModel& model_;
  dialogs::LanguageLook look_;
  QLineEdit* id_ = nullptr;
  StrengthMeter* meter_ = nullptr;
};

}  // namespace kex::keyledger::qt
