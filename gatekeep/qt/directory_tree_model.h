// DirectoryTreeModel: the console's directory tree (DirectoryTree) as a Qt
// item model, one column. It keeps no copy: indexes carry the tree's item
// handles, and the tree's change notifications become the model's row
// signals one item at a time, so a login changes one row (dataChanged) and
// adding a client inserts one (rowsInserted); only a rebuild of the whole
// tree resets the model.
//
// Areas are editable (the in-place rename); the model does not rename by
// itself: setData asks for it with renameRequested, and the window lets the
// console decide (ConsoleController::EndRename).
//
// Ownership: the tree is not owned and must outlive the model. Thread-
// safety: GUI thread only, which owns the tree.
#pragma once

#include <QAbstractItemModel>

#include "gatekeep/directory/directory_tree.h"

namespace kex::gatekeep::qt {

class DirectoryTreeModel final : public QAbstractItemModel, private DirectoryTreeObserver {
  Q_OBJECT

 public:
  // The item handle of an index (Qt::UserRole).
  static constexpr int kItemRole = Qt::UserRole + 1;

  explicit DirectoryTreeModel(DirectoryTree& tree, QObject* parent = nullptr);
  ~DirectoryTreeModel() override;

  const DirectoryTree& tree() const { return tree_; }
  QModelIndex IndexOf(TreeItem item) const;
  static TreeItem ItemOf(const QModelIndex& index);

  QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
  QModelIndex parent(const QModelIndex& child) const override;
  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  bool hasChildren(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

 signals:
  // An in-place edit of `item` ended with `text`.
  void renameRequested(quint32 item, const QString& text);
  // The tree's own state for a view to follow.
  void expandRequested(const QModelIndex& index, bool expanded);
  void selectionRequested(const QModelIndex& index);

 private:
  // DirectoryTreeObserver
  void WillInsert(TreeItem parent, std::size_t row) override;
  void Inserted(TreeItem parent, std::size_t row, TreeItem item) override;
  void WillRemove(TreeItem parent, std::size_t row, TreeItem item) override;
  void Removed(TreeItem parent, std::size_t row) override;
  void WillMove(TreeItem item, TreeItem from_parent, std::size_t from_row, TreeItem to_parent,
                std::size_t to_row) override;
  void Moved(TreeItem item) override;
  void Changed(TreeItem item, uint8_t what) override;
  void ExpandedChanged(TreeItem item, bool expanded) override;
  void SelectionChanged(TreeItem selected) override;
  void WillReset() override;
  void Reset() override;

  DirectoryTree& tree_;
  bool moving_ = false;     // a beginMoveRows is open
  bool resetting_ = false;  // a move the model could not take became a reset
};

}  // namespace kex::gatekeep::qt
