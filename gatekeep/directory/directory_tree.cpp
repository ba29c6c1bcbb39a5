/*
 * Keeps a tree of labelled items addressed by numeric handles. nodes_ maps each live handle to its
 * Node, top_ lists top-level items in insertion order, and each node's children are kept sorted by
 * label without regard to case. Every structural change is bracketed by a Will... observer call
 * before the lists change and a matching call after, with rows given in terms of the lists as they
 * are at the Will... call. SlotFor picks where an item belongs, Relink moves it there, and RowOf
 * finds its row again by binary search. The selection is a single handle, cleared when its node is
 * deleted.
 */
#include "gatekeep/directory/directory_tree.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::gatekeep {

namespace text = platform::text;

// The result is never kNoItem and never the handle of a live node.
TreeItem DirectoryTree::NextHandle() {
  do {
    ++last_handle_;
  } while (last_handle_ == kNoItem || nodes_.count(last_handle_) != 0);
  return last_handle_;
}

const DirectoryTree::Node* DirectoryTree::Get(TreeItem item) const {
  if (item == kNoItem) return nullptr;
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

DirectoryTree::Node* DirectoryTree::Get(TreeItem item) {
  if (item == kNoItem) return nullptr;
  auto it = nodes_.find(item);
  return it == nodes_.end() ? nullptr : &it->second;
}

std::vector<TreeItem>& DirectoryTree::ChildList(TreeItem parent) {
  // kNoItem selects the top level. Otherwise at() requires the parent to exist, so callers check
  // it first.
  return parent == kNoItem ? top_ : nodes_.at(parent).children;
}

const std::vector<TreeItem>* DirectoryTree::FindChildList(TreeItem parent) const {
  // Unlike ChildList, an unknown parent gives null rather than failing.
  if (parent == kNoItem) return &top_;
  const Node* node = Get(parent);
  return node == nullptr ? nullptr : &node->children;
}

// Returns the row at which an item labelled `label` belongs under `parent`. With `skip`, the row
// is counted in the list as it will be once the entry at `skip` is removed. The parent's list must
// exist.
std::size_t DirectoryTree::SlotFor(TreeItem parent, std::string_view label, std::optional<std::size_t> skip) const {
  const std::vector<TreeItem>& list = *FindChildList(parent);
  // The top level is not sorted, so an item goes last. With skip the list loses one entry, so last
  // is size - 1.
  if (parent == kNoItem) return skip ? list.size() - 1 : list.size();
  // After every sibling whose label sorts before or equal to `label`: the
  // first sibling that sorts after it, in the list without `skip`.
  auto after = [this, label](auto first, auto last) {
    return std::upper_bound(first, last, label, [this](std::string_view l, TreeItem other) {
      return text::CompareIgnoreCase(l, nodes_.at(other).label) < 0;
    });
  };
  // upper_bound places the item after every sibling with an equal label, so items with equal
  // labels keep their insertion order.
  if (!skip) return static_cast<std::size_t>(after(list.begin(), list.end()) - list.begin());
  const auto gap = list.begin() + static_cast<std::ptrdiff_t>(*skip);
  const auto left = after(list.begin(), gap);
  // A sibling before the gap sorts after the label, and its index is the same with or without the
  // skipped entry.
  if (left != gap) return static_cast<std::size_t>(left - list.begin());
  // Example: labels [a, c, e], skip 0 and label 'd'. The empty left part gives the gap, the right
  // search lands on 'e' at index 2, and subtracting 1 gives row 1 of [c, e].
  return static_cast<std::size_t>(after(gap + 1, list.end()) - list.begin()) - 1;
}

void DirectoryTree::Relink(TreeItem item, std::size_t from_row, TreeItem to_parent) {
  Node& node = nodes_.at(item);
  const TreeItem from_parent = node.parent;
  const bool same = from_parent == to_parent;
  const std::size_t slot = SlotFor(to_parent, node.label, same ? std::optional<std::size_t>(from_row) : std::nullopt);
  // The item already sits at its sorted place among the same siblings, so there is no move and no
  // notification.
  if (same && slot == from_row) return;
  // Observers get the destination in terms of the list before removal, so moving down within one
  // parent adds one. Example: moving row 0 to slot 1 of [x, c, e] is announced as row 2, before
  // 'e'.
  const std::size_t to_row = same && slot > from_row ? slot + 1 : slot;
  Notify([&](DirectoryTreeObserver& o) { o.WillMove(item, from_parent, from_row, to_parent, to_row); });
  std::vector<TreeItem>& from = ChildList(from_parent);
  // The item is erased before `to` is fetched, so when both parents are the same the index `slot`
  // counts the list without the item, as SlotFor computed it.
  from.erase(from.begin() + static_cast<std::ptrdiff_t>(from_row));
  node.parent = to_parent;
  std::vector<TreeItem>& to = ChildList(to_parent);
  to.insert(to.begin() + static_cast<std::ptrdiff_t>(slot), item);
  Notify([&](DirectoryTreeObserver& o) { o.Moved(item); });
}

void DirectoryTree::AddObserver(DirectoryTreeObserver* observer) {
  // Adding the same observer twice registers it only once.
  if (std::find(observers_.begin(), observers_.end(), observer) == observers_.end()) observers_.push_back(observer);
}

void DirectoryTree::RemoveObserver(DirectoryTreeObserver* observer) {
  observers_.erase(std::remove(observers_.begin(), observers_.end(), observer), observers_.end());
}

DirectoryTree::Update::Update(DirectoryTree& tree) : tree_(tree) {
  // WillReset is sent before update_depth_ is raised, and the destructor lowers it before sending
  // Reset, so each Update, nested or not, sends one pair.
  tree_.Notify([](DirectoryTreeObserver& o) { o.WillReset(); });
  ++tree_.update_depth_;
}

DirectoryTree::Update::~Update() {
  --tree_.update_depth_;
  tree_.Notify([](DirectoryTreeObserver& o) { o.Reset(); });
}

TreeItem DirectoryTree::Insert(TreeItem parent, std::string_view label, TreeImage image, uint64_t param) {
  // An unknown parent gives kNoItem and changes nothing; kNoItem as parent inserts at the top
  // level.
  if (parent != kNoItem && Get(parent) == nullptr) return kNoItem;
  const TreeItem item = NextHandle();
  const std::size_t row = SlotFor(parent, label, std::nullopt);
  // Observers hear of the row before the node and the list change, and they receive the new handle
  // afterwards.
  Notify([&](DirectoryTreeObserver& o) { o.WillInsert(parent, row); });
  Node node;
  node.parent = parent;
  node.label = std::string(label);
  node.image = image;
  node.param = param;
  nodes_.emplace(item, std::move(node));
  std::vector<TreeItem>& list = ChildList(parent);
  list.insert(list.begin() + static_cast<std::ptrdiff_t>(row), item);
  Notify([&](DirectoryTreeObserver& o) { o.Inserted(parent, row, item); });
  return item;
}

bool DirectoryTree::Delete(TreeItem item) {
  const Node* node = Get(item);
  if (node == nullptr) return false;
  const TreeItem parent = node->parent;
  // The row is taken while the item is still in its parent's list, where RowOf looks for it.
  const std::size_t row = *RowOf(item);
  Notify([&](DirectoryTreeObserver& o) { o.WillRemove(parent, row, item); });
  std::vector<TreeItem>& list = ChildList(parent);
  list.erase(list.begin() + static_cast<std::ptrdiff_t>(row));
  const TreeItem was_selected = selected_;
  // Walks the subtree with an explicit stack, erasing each node after queuing its children.
  // Observers get one WillRemove/Removed pair for the whole subtree, not one per descendant.
  std::vector<TreeItem> doomed{item};
  while (!doomed.empty()) {
    const TreeItem next = doomed.back();
    doomed.pop_back();
    auto it = nodes_.find(next);
    doomed.insert(doomed.end(), it->second.children.begin(), it->second.children.end());
    if (selected_ == next) selected_ = kNoItem;
    nodes_.erase(it);
  }
  Notify([&](DirectoryTreeObserver& o) { o.Removed(parent, row); });
  // SelectionChanged is sent only when the selected item was inside the deleted subtree.
  if (selected_ != was_selected) Notify([](DirectoryTreeObserver& o) { o.SelectionChanged(kNoItem); });
  return true;
}

void DirectoryTree::DeleteAll() {
  Notify([](DirectoryTreeObserver& o) { o.WillReset(); });
  nodes_.clear();
  top_.clear();
  // The selection is cleared without a SelectionChanged call; only Reset is sent.
  selected_ = kNoItem;
  Notify([](DirectoryTreeObserver& o) { o.Reset(); });
}

bool DirectoryTree::Move(TreeItem item, TreeItem new_parent) {
  Node* node = Get(item);
  // new_parent must be a live node. Get(kNoItem) is null, so Move cannot take an item to the top
  // level.
  if (node == nullptr || Get(new_parent) == nullptr) return false;
  // Walking up from new_parent refuses a move under the item itself or under any of its
  // descendants.
  for (TreeItem up = new_parent; up != kNoItem; up = nodes_.at(up).parent) {
    if (up == item) return false;
  }
  Relink(item, *RowOf(item), new_parent);
  return true;
}

bool DirectoryTree::SetLabel(TreeItem item, std::string_view label) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  // The comparison is exact, so a change of case alone still relabels the item and relinks it.
  if (node->label == label) return true;
  // The row is taken while the old label still matches the item's sorted place, since RowOf
  // searches by label.
  const std::size_t row = *RowOf(item);
  node->label = std::string(label);
  // A top-level item keeps its row because the top level is not sorted. Any other item is moved to
  // the slot for its new label before Changed is sent.
  if (node->parent != kNoItem) Relink(item, row, node->parent);
  Notify([&](DirectoryTreeObserver& o) { o.Changed(item, kChangeLabel); });
  return true;
}

bool DirectoryTree::SetImage(TreeItem item, TreeImage image) {
  // Like the other setters, this returns false only for an unknown item and returns true without
  // notifying when the value is unchanged.
  Node* node = Get(item);
  if (node == nullptr) return false;
  if (node->image == image) return true;
  node->image = image;
  Notify([&](DirectoryTreeObserver& o) { o.Changed(item, kChangeImage); });
  return true;
}

bool DirectoryTree::SetParam(TreeItem item, uint64_t param) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  if (node->param == param) return true;
  node->param = param;
  Notify([&](DirectoryTreeObserver& o) { o.Changed(item, kChangeParam); });
  return true;
}

bool DirectoryTree::SetBold(TreeItem item, bool bold) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  if (node->bold == bold) return true;
  node->bold = bold;
  Notify([&](DirectoryTreeObserver& o) { o.Changed(item, kChangeBold); });
  return true;
}

bool DirectoryTree::SetExpanded(TreeItem item, bool expanded) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  if (node->expanded == expanded) return true;
  node->expanded = expanded;
  Notify([&](DirectoryTreeObserver& o) { o.ExpandedChanged(item, expanded); });
  return true;
}

bool DirectoryTree::Select(TreeItem item) {
  // kNoItem is accepted and clears the selection; an unknown handle is refused.
  if (item != kNoItem && Get(item) == nullptr) return false;
  if (selected_ == item) return true;
  selected_ = item;
  Notify([&](DirectoryTreeObserver& o) { o.SelectionChanged(item); });
  return true;
}

std::optional<TreeItem> DirectoryTree::Parent(TreeItem item) const {
  const Node* node = Get(item);
  // nullopt means an unknown item, whereas a top-level item gives kNoItem.
  if (node == nullptr) return std::nullopt;
  return node->parent;
}

std::optional<std::string_view> DirectoryTree::Label(TreeItem item) const {
  const Node* node = Get(item);
  if (node == nullptr) return std::nullopt;
  return std::string_view(node->label);
}

std::optional<TreeImage> DirectoryTree::Image(TreeItem item) const {
  const Node* node = Get(item);
  if (node == nullptr) return std::nullopt;
  return node->image;
}

std::optional<uint64_t> DirectoryTree::Param(TreeItem item) const {
  const Node* node = Get(item);
  if (node == nullptr) return std::nullopt;
  return node->param;
}

bool DirectoryTree::IsBold(TreeItem item) const {
  const Node* node = Get(item);
  return node != nullptr && node->bold;
}

bool DirectoryTree::IsExpanded(TreeItem item) const {
  const Node* node = Get(item);
  return node != nullptr && node->expanded;
}

std::vector<TreeItem> DirectoryTree::Children(TreeItem item) const {
  // Returns a copy, so the caller may change the tree while walking the result.
  if (item == kNoItem) return top_;
  const Node* node = Get(item);
  return node == nullptr ? std::vector<TreeItem>{} : node->children;
}

std::size_t DirectoryTree::ChildCount(TreeItem item) const {
  const std::vector<TreeItem>* list = FindChildList(item);
  return list == nullptr ? 0 : list->size();
}

TreeItem DirectoryTree::ChildAt(TreeItem parent, std::size_t row) const {
  const std::vector<TreeItem>* list = FindChildList(parent);
  // Gives kNoItem for an unknown parent or for a row past the end.
  return list == nullptr || row >= list->size() ? kNoItem : (*list)[row];
}

std::optional<std::size_t> DirectoryTree::RowOf(TreeItem item) const {
  const Node* node = Get(item);
  if (node == nullptr) return std::nullopt;
  const std::vector<TreeItem>& list = *FindChildList(node->parent);
  if (node->parent != kNoItem) {
    // Siblings are sorted by label; equal labels sit together.
    auto it = std::lower_bound(list.begin(), list.end(), node->label, [this](TreeItem other, const std::string& l) {
      return text::CompareIgnoreCase(nodes_.at(other).label, l) < 0;
    });
    for (; it != list.end() && text::EqualsIgnoreCase(nodes_.at(*it).label, node->label); ++it) {
      if (*it == item) return static_cast<std::size_t>(it - list.begin());
    }
  }
  // The top level, or a label changed and not yet moved to its place (an
  // observer asking while a move is announced).
  auto it = std::find(list.begin(), list.end(), item);
  return static_cast<std::size_t>(it - list.begin());
}

bool DirectoryTree::HasChildren(TreeItem item) const {
  if (item == kNoItem) return !top_.empty();
  const Node* node = Get(item);
  return node != nullptr && !node->children.empty();
}

// A linear, case-insensitive search that returns the first match in row order; an unknown parent
// or no match gives kNoItem.
TreeItem DirectoryTree::FindChild(TreeItem parent, std::string_view label) const {
  const std::vector<TreeItem>* list = &top_;
  if (parent != kNoItem) {
    const Node* node = Get(parent);
    if (node == nullptr) return kNoItem;
    list = &node->children;
  }
  for (TreeItem child : *list) {
    if (text::EqualsIgnoreCase(nodes_.at(child).label, label)) return child;
  }
  return kNoItem;
}

}  // namespace kex::gatekeep
