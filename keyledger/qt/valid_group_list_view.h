// The Valid Group List: a toolbar with New Group ("newGroup"), Add DVR
// ("addDvr"), Delete ("delete") and Edit ("edit"), the group tree ("groups":
// the root, the groups, their DVRs), the list of the selected node's DVRs
// ("dvrs"), OK ("ok") and Cancel ("cancel"). A double click on a group edits
// it. Every rule is ValidGroupListModel's: the view shows its tree, list and
// command states (refreshed on every selection change and after every
// change) and runs the DVR and DVR Group dialogs of its commands.
//
// Ownership: `model` and `services` must outlive the view. Thread-safety:
// GUI thread only.
#pragma once

#include <QDialog>

#include "keyledger/dialogs/dialog_services.h"
#include "keyledger/dialogs/dvr_lists_model.h"

class QAction;
class QListWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace kex::keyledger::qt {

class ValidGroupListView final : public QDialog {
  Q_OBJECT

 public:
  ValidGroupListView(dialogs::ValidGroupListModel& model, dialogs::DialogServices& services,
                     QWidget* parent = nullptr);

 private:
  // Refills the tree from the model and selects `node` (the root when the
  // tree has no such node).
  void Rebuild(const dialogs::DvrNode& select);
  dialogs::DvrNode Selected() const;
  // The list and the command states for the selected node.
  void ShowSelection();
  void NewGroup();
  void AddDvr();
  void Delete();
  void Edit();

  dialogs::ValidGroupListModel& model_;
  dialogs::DialogServices& services_;
  QTreeWidget* tree_ = nullptr;
  QListWidget* list_ = nullptr;
  QAction* new_group_ = nullptr;
  QAction* add_dvr_ = nullptr;
  QAction* delete_ = nullptr;
  QAction* edit_ = nullptr;
};

// Runs the Valid Group List modally over `parent` (may be null) with the
// language's look; true when it closed with OK (the model holds the edits;
// model.changed() tells whether there are any).
bool RunValidGroupList(QWidget* parent, dialogs::ValidGroupListModel& model, dialogs::DialogServices& services);

}  // namespace kex::keyledger::qt
