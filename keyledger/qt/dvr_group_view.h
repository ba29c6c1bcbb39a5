// The DVR Group dialog: the group name ("name", at most 32 bytes), the DVRs
// in use with check marks ("dvrs"; a click on a row or Space toggles its
// mark), "Select All" ("selectAll"), "Unselect All" ("unselectAll"), OK
// ("ok") and Cancel ("cancel"). Every rule is DvrGroupDialogModel's: OK
// shows the model's refusal and stays open with the name and the marks as
// they were, or closes as Accepted with the model holding the group.
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/dvr_lists_model.h"

class QLineEdit;
class QListWidget;

namespace kex::keyledger::qt {

class DvrGroupView final : public QDialog {
  Q_OBJECT

 public:
  DvrGroupView(dialogs::DvrGroupDialogModel& model, dialogs::DialogServices& services, QWidget* parent = nullptr);

  void accept() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // The marks as the model has them.
  void ShowMarks();

  dialogs::DvrGroupDialogModel& model_;
  dialogs::LanguageLook look_;
  QLineEdit* name_ = nullptr;
  QListWidget* dvrs_ = nullptr;
};

}  // namespace kex::keyledger::qt
