// The directory tree shown by the console: three roots, areas (possibly
// nested) and clients, as a plain model with no window behind it.
//
// Every item has a non-zero handle (TreeItem), a parent (kNoItem for the top
// level), a label, an image (TreeImage) and a 64-bit parameter (for a client,
// its live connection object; 0 when offline). The children of an item are
// kept sorted by label without regard to case; an item whose label equals a
// sibling's goes after it. The top level keeps the order in which its items
// were inserted (the roots are not in alphabetical order).
//
// Handles are never 0 and are not reused while the tree lives, so a handle of
// a deleted item never names a later item (until the 32-bit counter wraps; a
// wrapped counter skips the handles in use).
//
// Observers (DirectoryTreeObserver) hear of every change one item at a time,
// so a view updates one row per change: a login changes one image, it does
// not rebuild the tree. A structural change is announced before it is made
// (with the rows as they are then) and again once it is made; a change of an
// item's own values is announced once it is made. Inside an Update (a
// rebuild) observers hear only that the whole tree is replaced.
//
// Thread-safety: thread-compatible. The console's window thread owns the tree;
// other threads reach it only through that thread. Observers are called on
// that thread, after the tree's state is consistent; they may read the tree
// but must not change it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kex::gatekeep {

using TreeItem = uint32_t;
inline constexpr TreeItem kNoItem = 0;

enum TreeImage : uint8_t {
  kImageRoot = 0,
  kImageArea = 1,
  kImageClientOffline = 2,
  kImageClientOnline = 3,
};

// What changed in an item's own values (a bit set).
enum TreeChange : uint8_t {
  kChangeLabel = 1 << 0,
  kChangeImage = 1 << 1,
  kChangeParam = 1 << 2,
  kChangeBold = 1 << 3,
};

// Hears of the changes of a DirectoryTree. Rows count among the children of
// the parent (kNoItem: the top level) in their order. Every method has an
// empty default.
class DirectoryTreeObserver {
 public:
  virtual ~DirectoryTreeObserver() = default;
  // `item` is about to be inserted under `parent` at `row`; then it is.
  virtual void WillInsert(TreeItem /*parent*/, std::size_t /*row*/) {}
  virtual void Inserted(TreeItem /*parent*/, std::size_t /*row*/, TreeItem /*item*/) {}
  // `item` (with everything below it) at `row` of `parent` is about to go;
  // then it is gone.
  virtual void WillRemove(TreeItem /*parent*/, std::size_t /*row*/, TreeItem /*item*/) {}
  virtual void Removed(TreeItem /*parent*/, std::size_t /*row*/) {}
  // `item` is about to move from `from_row` of `from_parent` to `to_parent`,
  // where it will come before the child that is at `to_row` now (the row
  // numbering of a model's "move rows": with the same parent, `to_row` counts
  // the item itself). Never announced for a move that changes no row. Then
  // it has moved.
  virtual void WillMove(TreeItem /*item*/, TreeItem /*from_parent*/, std::size_t /*from_row*/,
                        TreeItem /*to_parent*/, std::size_t /*to_row*/) {}
  virtual void Moved(TreeItem /*item*/) {}
  // `item`'s values named by `what` (TreeChange bits) changed. A set that
  // changes nothing is not announced.
  virtual void Changed(TreeItem /*item*/, uint8_t /*what*/) {}
  virtual void ExpandedChanged(TreeItem /*item*/, bool /*expanded*/) {}
  virtual void SelectionChanged(TreeItem /*selected*/) {}
  // Every item is about to be replaced (DeleteAll, or an Update begins);
  // then the tree is complete again (DeleteAll done, the Update ended).
  virtual void WillReset() {}
  virtual void Reset() {}
};

class DirectoryTree {
 public:
  DirectoryTree() = default;
  DirectoryTree(const DirectoryTree&) = delete;
  DirectoryTree& operator=(const DirectoryTree&) = delete;

  // Inserts a new item under `parent` (kNoItem: at the end of the top level;
  // otherwise at its sorted place among the parent's children). Returns the
  // new handle, or kNoItem when `parent` is not in the tree.
  TreeItem Insert(TreeItem parent, std::string_view label, TreeImage image, uint64_t param = 0);

  // Deletes `item` and everything below it. False when it is not in the tree.
  // The selection is cleared when it was inside the deleted subtree.
  bool Delete(TreeItem item);
  // Deletes every item.
  void DeleteAll();

  // Moves `item` (with everything below it) under `new_parent`, at its sorted
  // place; the item keeps its handle. False, and nothing changes, when either
  // is not in the tree or `new_parent` is the item itself or lies below it.
  bool Move(TreeItem item, TreeItem new_parent);

  // Sets the label and moves the item to its sorted place among its siblings
  // (top-level items keep their place). False when the item is not in the tree.
  bool SetLabel(TreeItem item, std::string_view label);
  bool SetImage(TreeItem item, TreeImage image);
  bool SetParam(TreeItem item, uint64_t param);
  bool SetBold(TreeItem item, bool bold);
  bool SetExpanded(TreeItem item, bool expanded);
  // Selects `item`, or clears the selection with kNoItem. False when the item
  // is not in the tree.
  bool Select(TreeItem item);

  // Observers are not owned; each must be removed before it is destroyed.
  void AddObserver(DirectoryTreeObserver* observer);
  void RemoveObserver(DirectoryTreeObserver* observer);

  // A batch of changes that observers hear of as one replacement of the whole
  // tree (WillReset when the outermost batch begins, Reset when it ends):
  // the rebuild of the tree from the tables. Batches nest.
  class Update {
   public:
    explicit Update(DirectoryTree& tree);
    ~Update();
    Update(const Update&) = delete;
    Update& operator=(const Update&) = delete;

   private:
    DirectoryTree& tree_;
  };

  bool Contains(TreeItem item) const { return nodes_.count(item) != 0; }
  std::size_t size() const { return nodes_.size(); }
  TreeItem selected() const { return selected_; }

  // Each of these is nullopt when `item` is not in the tree. Parent is kNoItem
  // at the top level; a label stays valid until the item is changed or deleted.
  std::optional<TreeItem> Parent(TreeItem item) const;
  std::optional<std::string_view> Label(TreeItem item) const;
  std::optional<TreeImage> Image(TreeItem item) const;
  std::optional<uint64_t> Param(TreeItem item) const;
  // False when `item` is not in the tree.
  bool IsBold(TreeItem item) const;
  bool IsExpanded(TreeItem item) const;

  // The children of `item` in their order (kNoItem: the top level). Empty when
  // `item` is not in the tree.
  std::vector<TreeItem> Children(TreeItem item) const;
  bool HasChildren(TreeItem item) const;
  // The number of children of `item` (kNoItem: the top level); 0 when it is
  // not in the tree.
  std::size_t ChildCount(TreeItem item) const;
  // Child `row` of `parent`; kNoItem when there is none.
  TreeItem ChildAt(TreeItem parent, std::size_t row) const;
  // The row of `item` among its parent's children (a binary search by
  // label); nullopt when it is not in the tree.
  std::optional<std::size_t> RowOf(TreeItem item) const;
  // The first child of `parent` whose label equals `label` without regard to
  // case; kNoItem when there is none.
  TreeItem FindChild(TreeItem parent, std::string_view label) const;

 private:
  struct Node {
    TreeItem parent = kNoItem;
    std::string label;
    TreeImage image = kImageRoot;
    uint64_t param = 0;
    bool bold = false;
    bool expanded = false;
    std::vector<TreeItem> children;
  };

  TreeItem NextHandle();
  std::vector<TreeItem>& ChildList(TreeItem parent);
  const std::vector<TreeItem>* FindChildList(TreeItem parent) const;
  // Where an item labelled `label` goes among `parent`'s children, counted
  // without the child at `skip` (its current row, when it is already there).
  std::size_t SlotFor(TreeItem parent, std::string_view label, std::optional<std::size_t> skip) const;
  // Moves `item` (at `from_row` of its parent) to `to_parent`, at the place
  // its label sorts to, telling the observers.
  void Relink(TreeItem item, std::size_t from_row, TreeItem to_parent);
  const Node* Get(TreeItem item) const;
  Node* Get(TreeItem item);
  bool Quiet() const { return observers_.empty() || update_depth_ > 0; }
  template <typename F>
  void Notify(F&& f) {
    if (Quiet()) return;
    for (DirectoryTreeObserver* o : observers_) f(*o);
  }

  std::unordered_map<TreeItem, Node> nodes_;
  std::vector<TreeItem> top_;
  TreeItem last_handle_ = kNoItem;
  TreeItem selected_ = kNoItem;
  std::vector<DirectoryTreeObserver*> observers_;
  int update_depth_ = 0;
};

}  // namespace kex::gatekeep
