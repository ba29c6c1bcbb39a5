// The account setup window's questions answered with real dialogs: message
// boxes for Confirm and Tell, RecheckPasswordView, NewAccountView,
// ChangePasswordView and FindAccountView, each modal over `parent`.
//
// The Valid Group List is not part of this set yet: RunValidGroupList
// answers false (nothing chosen).
//
// Ownership: `parent`, `session` and `services` must outlive the object.
// Thread-safety: GUI thread only.
#pragma once

#include <QPointer>
#include <QWidget>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/password_setup_session.h"
#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::qt {

class SetupQuestionsView final : public dialogs::SetupQuestions {
 public:
  // `session` gives the New Account dialog its list of DVR groups.
  SetupQuestionsView(QWidget* parent, const dialogs::PasswordSetupSession& session,
                     dialogs::DialogServices& services);

  bool Confirm(const dialogs::DialogMessage& message) override;
  void Tell(const dialogs::DialogMessage& message) override;
  std::optional<std::string> RecheckPassword(const std::string& id) override;
  std::optional<dialogs::NewAccountInput> RunNewAccount(dialogs::NewAccountModel& model) override;
  std::optional<dialogs::PasswordChangeInput> RunChangePassword(const std::string& id, bool case_sensitive) override;
  std::optional<std::string> RunFind() override;
  bool RunValidGroupList(dialogs::ValidGroupListModel& model) override;

 private:
  QPointer<QWidget> parent_;
  const dialogs::PasswordSetupSession& session_;
  dialogs::DialogServices& services_;
};

}  // namespace kex::keyledger::qt
