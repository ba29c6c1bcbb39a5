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
// Thread-safety: thread-compatible. The console's window thread owns the tree;
// other threads reach it only through that thread.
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
  // Puts `item` into `parent`'s child list at its place.
  void Link(TreeItem parent, TreeItem item);
  // Takes `item` out of its parent's child list.
  void Unlink(TreeItem item);
  const Node* Get(TreeItem item) const;
  Node* Get(TreeItem item);

  std::unordered_map<TreeItem, Node> nodes_;
  std::vector<TreeItem> top_;
  TreeItem last_handle_ = kNoItem;
  TreeItem selected_ = kNoItem;
};

}  // namespace kex::gatekeep
