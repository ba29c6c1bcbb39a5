/*
 * Presents a DirectoryTree to Qt views as a one-column item model without copying it. Each
 * QModelIndex carries the tree's item handle as its internal id, and index, parent, rowCount and
 * data ask the tree every time. The model observes the tree for its whole lifetime and turns each
 * announce/done pair of notifications into the matching begin/end call of QAbstractItemModel. For
 * that to work, the tree must announce each change before making it and report it afterwards.
 * Edits never change the tree: they leave as renameRequested, and the tree's expand and selection
 * notices are passed on as signals for the view.
 */
#include "gatekeep/qt/directory_tree_model.h"

#include <QFont>

#include "common/qtui/language_ui.h"
#include "gatekeep/qt/console_icons.h"

namespace kex::gatekeep::qt {

namespace {

// Narrows a tree row to Qt's int without a range check.
int Row(std::size_t row) { return static_cast<int>(row); }

}  // namespace

DirectoryTreeModel::DirectoryTreeModel(DirectoryTree& tree, QObject* parent) : QAbstractItemModel(parent), tree_(tree) {
  // Registering here and unregistering in the destructor keeps the tree from notifying a destroyed
  // model.
  tree_.AddObserver(this);
}

DirectoryTreeModel::~DirectoryTreeModel() { tree_.RemoveObserver(this); }

TreeItem DirectoryTreeModel::ItemOf(const QModelIndex& index) {
  // An invalid index (Qt's invisible root) becomes kNoItem, which is what the tree calls below are
  // given for the top level.
  return index.isValid() ? static_cast<TreeItem>(index.internalId()) : kNoItem;
}

QModelIndex DirectoryTreeModel::IndexOf(TreeItem item) const {
  // An item the tree no longer holds has no row and gives an invalid index; the column is always
  // 0.
  const std::optional<std::size_t> row = tree_.RowOf(item);
  if (!row) return {};
  return createIndex(Row(*row), 0, static_cast<quintptr>(item));
}

QModelIndex DirectoryTreeModel::index(int row, int column, const QModelIndex& parent) const {
  // Only column 0 exists; a row past the end makes ChildAt return kNoItem, and the index is
  // invalid.
  if (row < 0 || column != 0) return {};
  const TreeItem item = tree_.ChildAt(ItemOf(parent), static_cast<std::size_t>(row));
  if (item == kNoItem) return {};
  return createIndex(row, 0, static_cast<quintptr>(item));
}

QModelIndex DirectoryTreeModel::parent(const QModelIndex& child) const {
  const std::optional<TreeItem> up = tree_.Parent(ItemOf(child));
  // Top-level items report no parent or kNoItem, and Qt needs the invalid index for them.
  return up && *up != kNoItem ? IndexOf(*up) : QModelIndex();
}

int DirectoryTreeModel::rowCount(const QModelIndex& parent) const {
  // Qt's rule: only items in column 0 have children.
  if (parent.column() > 0) return 0;
  return static_cast<int>(tree_.ChildCount(ItemOf(parent)));
}

int DirectoryTreeModel::columnCount(const QModelIndex&) const { return 1; }

bool DirectoryTreeModel::hasChildren(const QModelIndex& parent) const { return tree_.HasChildren(ItemOf(parent)); }

QVariant DirectoryTreeModel::data(const QModelIndex& index, int role) const {
  const TreeItem item = ItemOf(index);
  // Checking Contains first means the dereferences of Label and Image below are only reached for
  // items the tree holds.
  if (!tree_.Contains(item)) return {};
  switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
      return qtui::ToQString(*tree_.Label(item));
    case Qt::DecorationRole:
      return TreeIcon(*tree_.Image(item));
    case Qt::FontRole:
      if (tree_.IsBold(item)) {
        QFont bold;
        bold.setBold(true);
        return bold;
      }
      return {};
    // Hands a view the raw item handle, so it can refer to the item without the index.
    case kItemRole:
      return static_cast<quint32>(item);
    default:
      return {};
  }
}

Qt::ItemFlags DirectoryTreeModel::flags(const QModelIndex& index) const {
  const TreeItem item = ItemOf(index);
  if (!tree_.Contains(item)) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  // Only area items (image kImageArea) can be edited in place.
  if (tree_.Image(item) == kImageArea) f |= Qt::ItemIsEditable;
  return f;
}

bool DirectoryTreeModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  const TreeItem item = ItemOf(index);
  if (role != Qt::EditRole || !tree_.Contains(item)) return false;
  // The console decides; the label changes through the tree's notification.
  emit renameRequested(item, value.toString());
  // Returns false because nothing is stored here, whatever the console later decides.
  return false;
}

void DirectoryTreeModel::WillInsert(TreeItem parent, std::size_t row) {
  // The parent's index is taken while the tree is still unchanged, which is why the tree announces
  // the row before inserting it.
  beginInsertRows(IndexOf(parent), Row(row), Row(row));
}

void DirectoryTreeModel::Inserted(TreeItem, std::size_t, TreeItem) { endInsertRows(); }

void DirectoryTreeModel::WillRemove(TreeItem parent, std::size_t row, TreeItem) {
  // As with inserts, the row is announced while it still exists.
  beginRemoveRows(IndexOf(parent), Row(row), Row(row));
}

void DirectoryTreeModel::Removed(TreeItem, std::size_t) { endRemoveRows(); }

void DirectoryTreeModel::WillMove(TreeItem, TreeItem from_parent, std::size_t from_row, TreeItem to_parent,
                                  std::size_t to_row) {
  // beginMoveRows returns false for moves Qt refuses, such as moving a row onto itself or into its
  // own subtree; then endMoveRows must not follow, so the flag records which end call Moved owes.
  moving_ = beginMoveRows(IndexOf(from_parent), Row(from_row), Row(from_row), IndexOf(to_parent), Row(to_row));
  if (!moving_) {
    // Never expected (the tree announces no empty moves); a reset keeps the
    // views right all the same.
    resetting_ = true;
    beginResetModel();
  }
}

void DirectoryTreeModel::Moved(TreeItem) {
  if (moving_) endMoveRows();
  // Closes whichever of the two was opened, then clears both for the next move.
  if (resetting_) endResetModel();
  moving_ = resetting_ = false;
}

void DirectoryTreeModel::Changed(TreeItem item, uint8_t what) {
  QList<int> roles;
  // `what` is a bit set; a login, for example, changes the picture and yields only DecorationRole.
  if ((what & kChangeLabel) != 0) roles << Qt::DisplayRole << Qt::EditRole;
  if ((what & kChangeImage) != 0) roles << Qt::DecorationRole;
  if ((what & kChangeBold) != 0) roles << Qt::FontRole;
  if (roles.isEmpty()) return;  // the parameter is not shown
  const QModelIndex index = IndexOf(item);
  // A single item changed, so the first and last index are the same.
  emit dataChanged(index, index, roles);
}

// The model cannot expand or select anything itself; the view that is connected to these signals
// does it.
void DirectoryTreeModel::ExpandedChanged(TreeItem item, bool expanded) { emit expandRequested(IndexOf(item), expanded); }

void DirectoryTreeModel::SelectionChanged(TreeItem selected) { emit selectionRequested(IndexOf(selected)); }

// A rebuild becomes a full reset, so every index a view kept becomes invalid.
void DirectoryTreeModel::WillReset() { beginResetModel(); }

void DirectoryTreeModel::Reset() { endResetModel(); }

}  // namespace kex::gatekeep::qt
