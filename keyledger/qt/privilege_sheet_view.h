// The privilege sheet of the account setup window: one tab per page the
// sheet shows (PrivilegeSheetModel::tabs(), in order), each a
// PrivilegePageView. Changing tab asks the model; a refusal (the Portal
// page's connection time) is shown with the dialogs' message box and the
// current tab stays. Right to left follows the widget's layout direction,
// which the owner sets.
//
// Object names: the sheet "sheet", its pages "page<N>" (N = the page's
// number, so that the privilege set it edits is N - 1); the names inside a
// page are PrivilegePageView's.
//
// Ownership: `model` belongs to the caller and must outlive the view; the
// pages are fixed when the view is made. After the owner loads the model
// (PrivilegeSheetModel::Load or set_editable) it calls Reload(). Before it
// reads the model back it asks model.Leave(). Thread-safety: GUI thread only.
#pragma once

#include <QTabWidget>
#include <vector>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/privilege_pages.h"

namespace kex::keyledger::qt {

class PrivilegePageView;

class PrivilegeSheetView final : public QTabWidget {
  Q_OBJECT

 public:
  PrivilegeSheetView(dialogs::PrivilegeSheetModel& model, dialogs::LanguageLook look, QWidget* parent = nullptr);

  // Redraws every page and the current tab from the model.
  void Reload();
  // The view of tab `tab` (in the model's tab order).
  PrivilegePageView* PageView(int tab) const { return pages_[static_cast<std::size_t>(tab)]; }

 private:
  void TabChosen(int index);

  dialogs::PrivilegeSheetModel& model_;
  dialogs::LanguageLook look_;
  std::vector<PrivilegePageView*> pages_;  // owned by the tab widget
  bool restoring_ = false;                 // putting the model's tab back
};

}  // namespace kex::keyledger::qt
