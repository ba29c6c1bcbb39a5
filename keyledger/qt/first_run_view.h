// The First Execution dialog: the first Supervisor's ID, password,
// confirmation and hint, the e-mail address list (edited in EmailListView),
// Auto Login and "Allow removing password system", the on-screen keyboard,
// OK and Cancel. Every rule is FirstRunModel's; the view shows it and
// forwards what the user typed.
//
// The ID is trimmed when it loses the focus (the caret where the model
// says). OK: a refusal is shown and the dialog stays; with no e-mail address
// the model's question is asked, Yes opens the list editor, and either
// answer closes the dialog as Accepted. The editor's "Test" runs the model's
// checks (showing a refusal) and sends one record {ID, password, tested
// addresses} through the services.
//
// Object names: "intro", "id", "password", "confirmation", "hint",
// "emailList", "keyboard", "autoLogin", "autoLoginNote", "allowRemoving",
// "ok", "cancel"; the list editor is a child "emailListEditor" while open.
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>
#include <string>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/first_run_model.h"

class QLineEdit;

namespace kex::keyledger::qt {

class FirstRunView final : public QDialog {
  Q_OBJECT

 public:
  FirstRunView(dialogs::FirstRunModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OpenEmailList();
  void TestMail(QWidget* editor, const std::string& address_text);
  // The ID box after the model trimmed the ID.
  void ShowId();

  dialogs::FirstRunModel& model_;
  dialogs::DialogServices& services_;
  dialogs::LanguageLook look_;
  QLineEdit* id_ = nullptr;
};

}  // namespace kex::keyledger::qt
