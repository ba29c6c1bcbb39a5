/*
 * Answers the setup session's questions with modal Qt dialogs over parent_. Each Run method builds
 * a view on the stack and calls exec(), and a dialog that is not accepted becomes nullopt.
 * Otherwise the answer is read from the view or from its model. Messages go through
 * ShowDialogMessage with the services' current look, and session_ only supplies the DVR groups
 * handed to the New Account dialog.
 */
#include "keyledger/qt/setup_questions_view.h"

#include "keyledger/dialogs/change_password_model.h"
#include "keyledger/dialogs/new_account_model.h"
#include "keyledger/qt/change_password_view.h"
#include "keyledger/qt/find_account_view.h"
#include "keyledger/qt/new_account_view.h"
#include "keyledger/qt/valid_group_list_view.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {

SetupQuestionsView::SetupQuestionsView(QWidget* parent, const dialogs::PasswordSetupSession& session,
                                       dialogs::DialogServices& services)
    : parent_(parent), session_(session), services_(services) {}

bool SetupQuestionsView::Confirm(const dialogs::DialogMessage& message) {
  return ShowDialogMessage(parent_, message, services_.Look());
}

// Shows the same message box as Confirm, but the button pressed is ignored.
void SetupQuestionsView::Tell(const dialogs::DialogMessage& message) {
  (void)ShowDialogMessage(parent_, message, services_.Look());
}

std::optional<std::string> SetupQuestionsView::RecheckPassword(const std::string& id) {
  RecheckPasswordView view(id, services_, parent_);
  if (view.exec() != QDialog::Accepted) return std::nullopt;
  // typed() is read after exec() returns, while the view still lives on the stack.
  return view.typed();
}

std::optional<dialogs::NewAccountInput> SetupQuestionsView::RunNewAccount(dialogs::NewAccountModel& model) {
  NewAccountView view(model, session_.groups(), services_, parent_);
  if (view.exec() != QDialog::Accepted) return std::nullopt;
  // The answer comes from the caller's model, which the view edited in place.
  return model.Input();
}

std::optional<dialogs::PasswordChangeInput> SetupQuestionsView::RunChangePassword(const std::string& id,
                                                                                   bool case_sensitive) {
  // The change dialog gets a model of its own built from id and the case flag; the other setup
  // fields keep their defaults.
  dialogs::ChangePasswordSetup setup;
  setup.id = id;
  setup.case_sensitive = case_sensitive;
  dialogs::ChangePasswordModel model(setup, LookupOf(services_));
  ChangePasswordView view(model, services_, parent_);
  if (view.exec() != QDialog::Accepted) return std::nullopt;
  // The model's fields are copied out before the model and view are destroyed at return.
  dialogs::PasswordChangeInput in;
  in.id = model.id();
  in.old_password = model.current_password();
  in.new_password = model.new_password();
  in.hint = model.new_hint();
  in.change_password = model.change_password();
  in.change_hint = model.change_hint();
  return in;
}

std::optional<std::string> SetupQuestionsView::RunFind() {
  FindAccountView view(services_, parent_);
  if (view.exec() != QDialog::Accepted) return std::nullopt;
  return view.typed();
}

bool SetupQuestionsView::RunValidGroupList(dialogs::ValidGroupListModel& model) {
  // Hands over to the shared view_support helper and returns its answer unchanged.
  return qt::RunValidGroupList(parent_, model, services_);
}

}  // namespace kex::keyledger::qt
