// Group Setting of the account setup window: the Valid Group List over the
// window's copies of the DVR list and groups.
#include "keyledger/dialogs/dvr_lists_model.h"
#include "keyledger/dialogs/password_setup_session.h"

namespace kex::keyledger::dialogs {

SetupStep PasswordSetupSession::GroupSetting(SetupQuestions& questions) {
  if (SetupStep saved = SaveShown(); !saved.done) return saved;
  ValidGroupListModel model(dvrs_, groups_, false, text_);
  if (!questions.RunValidGroupList(model) || !model.changed()) return {};
  dvrs_ = model.dvrs();
  groups_ = model.groups();
  list_ops_.insert(list_ops_.end(), model.operations().begin(), model.operations().end());
  // Accounts restricted to a deleted group keep its number, which is no
  // longer valid: OK asks for another group first, so that a deleted group
  // never widens an account to every DVR behind the user's back.
  Show(selected_);
  return SetupStep{true, {}};
}

}  // namespace kex::keyledger::dialogs
