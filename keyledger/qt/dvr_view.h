// The DVR dialog: "DVR Name: " and the name box ("name", at most
// kMaxDvrNameLength bytes), OK ("ok") and Cancel ("cancel"). Every rule is
// DvrDialogModel's: OK shows the model's refusal and stays open with what was
// typed, or closes as Accepted with the model holding the DVR.
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/dvr_lists_model.h"

class QLineEdit;

namespace kex::keyledger::qt {

class DvrView final : public QDialog {
  Q_OBJECT

 public:
  DvrView(dialogs::DvrDialogModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;

 private:
  dialogs::DvrDialogModel& model_;
  dialogs::LanguageLook look_;
  QLineEdit* name_ = nullptr;
};

}  // namespace kex::keyledger::qt
