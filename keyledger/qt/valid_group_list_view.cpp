/*
 * Shows a ValidGroupListModel as a tree of root, groups and DVRs, plus a list and a toolbar.
 * Rebuild refills the tree from the model's Children and picks the item to select. ShowSelection
 * fills the list and enables the actions from CommandsFor. Each command checks CommandsFor again,
 * runs the model's operation or a DVR or group dialog, and rebuilds with a node to select. Tree
 * items keep their node's fields in item data, so NodeOf turns the current item back into a
 * DvrNode.
 */
#include "keyledger/qt/valid_group_list_view.h"

#include <QAction>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>

#include "keyledger/qt/dvr_group_view.h"
#include "keyledger/qt/dvr_view.h"
#include "keyledger/qt/view_support.h"

namespace kex::keyledger::qt {
namespace {

using dialogs::DvrNode;
using Command = dialogs::ValidGroupListModel::Command;

// Each tree item stores its node's kind, group and DVR in column 0 under these roles, so NodeOf
// can rebuild the node without a side table.
constexpr int kKindRole = Qt::UserRole;
constexpr int kGroupRole = Qt::UserRole + 1;
constexpr int kDvrRole = Qt::UserRole + 2;

QTreeWidgetItem* NewNodeItem(const dialogs::ValidGroupListModel& model, const DvrNode& node) {
  auto* item = new QTreeWidgetItem(QStringList{Q(model.TextOf(node))});
  item->setData(0, kKindRole, static_cast<int>(node.kind));
  item->setData(0, kGroupRole, node.group);
  item->setData(0, kDvrRole, node.dvr);
  return item;
}

DvrNode NodeOf(const QTreeWidgetItem* item) {
  // A missing item gives the default node, which Rebuild also uses as the root's node, so having
  // no current item reads as the root.
  if (item == nullptr) return {};
  return {static_cast<DvrNode::Kind>(item->data(0, kKindRole).toInt()), item->data(0, kGroupRole).toInt(),
          item->data(0, kDvrRole).toInt()};
}

}  // namespace

ValidGroupListView::ValidGroupListView(dialogs::ValidGroupListModel& model, dialogs::DialogServices& services,
                                       QWidget* parent)
    : QDialog(parent), model_(model), services_(services) {
  setObjectName("validGroupList");
  setWindowTitle(Q(model_.Caption()));

  auto* toolbar = new QToolBar(this);
  toolbar->setObjectName("commands");
  toolbar->setToolButtonStyle(Qt::ToolButtonIconOnly);
  // The theme icon is tried first, with the style's standard pixmap as the fallback. The tool
  // button is named after the action plus "Button", e.g. "newGroupButton".
  const auto action = [&](const char* name, Command command, const char* theme, QStyle::StandardPixmap standard) {
    auto* a = new QAction(QIcon::fromTheme(theme, style()->standardIcon(standard)), Q(model_.Tip(command)), this);
    a->setObjectName(name);
    a->setToolTip(Q(model_.Tip(command)));
    toolbar->addAction(a);
    toolbar->widgetForAction(a)->setObjectName(QString::fromLatin1(name) + QStringLiteral("Button"));
    return a;
  };
  new_group_ = action("newGroup", Command::kNewGroup, "folder-new", QStyle::SP_FileDialogNewFolder);
  add_dvr_ = action("addDvr", Command::kAddDvr, "list-add", QStyle::SP_FileIcon);
  delete_ = action("delete", Command::kDelete, "edit-delete", QStyle::SP_TrashIcon);
  edit_ = action("edit", Command::kEdit, "document-properties", QStyle::SP_FileDialogDetailedView);

  tree_ = new QTreeWidget(this);
  tree_->setObjectName("groups");
  tree_->setColumnCount(1);
  tree_->setHeaderLabels({Q(model_.TreeTitle())});
  tree_->setMinimumSize(220, 280);
  tree_->setExpandsOnDoubleClick(false);  // a double click edits a group
  list_ = new QListWidget(this);
  list_->setObjectName("dvrs");
  list_->setMinimumSize(220, 280);
  auto* list_title = new QLabel(Q(model_.ListTitle()), this);
  auto* list_column = new QVBoxLayout();
  list_column->addWidget(list_title);
  list_column->addWidget(list_, 1);
  auto* panes = new QHBoxLayout();
  panes->addWidget(tree_, 1);
  panes->addLayout(list_column, 1);

  QDialogButtonBox* buttons = NewOkCancelBox(*this, services);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(toolbar);
  layout->addLayout(panes, 1);
  layout->addWidget(buttons);
  // The tree and the list are written in the language's font, like the rest.
  ApplyLook(*this, services.Look());

  // Rebuild blocks this signal and calls ShowSelection itself, so the list and states refresh once
  // per rebuild.
  connect(tree_, &QTreeWidget::currentItemChanged, this, [this] { ShowSelection(); });
  connect(tree_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    // Only a group node that the model lets edit opens the dialog; a double click on the root or a
    // DVR does nothing.
    if (NodeOf(item).kind == DvrNode::Kind::kGroup && model_.CommandsFor(NodeOf(item)).edit) Edit();
  });
  connect(new_group_, &QAction::triggered, this, [this] { NewGroup(); });
  connect(add_dvr_, &QAction::triggered, this, [this] { AddDvr(); });
  connect(delete_, &QAction::triggered, this, [this] { Delete(); });
  connect(edit_, &QAction::triggered, this, [this] { Edit(); });
  // The empty node selects the root at the start.
  Rebuild({});
}

void ValidGroupListView::Rebuild(const DvrNode& select) {
  // Without the blocker, clearing and re-selecting would emit currentItemChanged while the tree is
  // half-built.
  const QSignalBlocker quiet(tree_);
  tree_->clear();
  const DvrNode root_node;
  QTreeWidgetItem* root = NewNodeItem(model_, root_node);
  tree_->addTopLevelItem(root);
  // Stays the root when no built node equals `select`, e.g. after the selected group was removed.
  QTreeWidgetItem* selected = root;
  for (const DvrNode& group : model_.Children(root_node)) {
    QTreeWidgetItem* group_item = NewNodeItem(model_, group);
    root->addChild(group_item);
    if (group == select) selected = group_item;
    for (const DvrNode& dvr : model_.Children(group)) {
      QTreeWidgetItem* dvr_item = NewNodeItem(model_, dvr);
      group_item->addChild(dvr_item);
      if (dvr == select) selected = dvr_item;
    }
  }
  root->setExpanded(true);
  // Expands the selected node's parent, so a selected DVR is in view.
  if (selected->parent() != nullptr) selected->parent()->setExpanded(true);
  selected->setExpanded(true);
  tree_->setCurrentItem(selected);
  ShowSelection();
}

DvrNode ValidGroupListView::Selected() const { return NodeOf(tree_->currentItem()); }

void ValidGroupListView::ShowSelection() {
  const DvrNode node = Selected();
  list_->clear();
  for (const dialogs::DvrRow& row : model_.ListFor(node)) list_->addItem(Q(row.name));
  const dialogs::ValidGroupListModel::Commands commands = model_.CommandsFor(node);
  new_group_->setEnabled(commands.new_group);
  add_dvr_->setEnabled(commands.add_dvr);
  delete_->setEnabled(commands.remove);
  edit_->setEnabled(commands.edit);
}

void ValidGroupListView::NewGroup() {
  // Each command asks the model again before acting, so a call that does not come from an enabled
  // action, such as Edit from a double click, still keeps the model's rules.
  if (!model_.CommandsFor(Selected()).new_group) return;
  dialogs::DvrGroupDialogModel dialog = model_.NewGroup();
  DvrGroupView view(dialog, services_, this);
  // The model can refuse the dialog's result. Only an accepted result rebuilds the tree, and it
  // selects the new group by its number, with the DVR field set to -1.
  if (view.exec() == QDialog::Accepted && model_.Accept(dialog)) {
    Rebuild({DvrNode::Kind::kGroup, dialog.number(), -1});
  }
}

void ValidGroupListView::AddDvr() {
  if (!model_.CommandsFor(Selected()).add_dvr) return;
  dialogs::DvrDialogModel dialog = model_.AddDvr();
  DvrView view(dialog, services_, this);
  // Rebuilds with the same node selected.
  if (view.exec() == QDialog::Accepted && model_.Accept(dialog)) Rebuild(Selected());
}

void ValidGroupListView::Delete() {
  const DvrNode node = Selected();
  if (!model_.CommandsFor(node).remove) return;
  // The model returns the node to select after the delete, e.g. the root once a group's last
  // member is removed and the group goes with it.
  Rebuild(model_.Delete(node));
}

void ValidGroupListView::Edit() {
  const DvrNode node = Selected();
  if (!model_.CommandsFor(node).edit) return;
  // node.group is the number of the group that the selected node carries.
  dialogs::DvrGroupDialogModel dialog = model_.EditGroup(node.group);
  DvrGroupView view(dialog, services_, this);
  if (view.exec() == QDialog::Accepted && model_.Accept(dialog)) Rebuild(node);
}

bool RunValidGroupList(QWidget* parent, dialogs::ValidGroupListModel& model, dialogs::DialogServices& services) {
  ValidGroupListView view(model, services, parent);
  return view.exec() == QDialog::Accepted;
}

}  // namespace kex::keyledger::qt
