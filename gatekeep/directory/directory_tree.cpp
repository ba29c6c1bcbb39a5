#include "gatekeep/directory/directory_tree.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::gatekeep {

namespace text = platform::text;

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
  return parent == kNoItem ? top_ : nodes_.at(parent).children;
}

void DirectoryTree::Link(TreeItem parent, TreeItem item) {
  std::vector<TreeItem>& list = ChildList(parent);
  if (parent == kNoItem) {
    list.push_back(item);
    return;
  }
  const std::string& label = nodes_.at(item).label;
  // After every sibling whose label sorts before or equal to `label`.
  auto pos = std::upper_bound(list.begin(), list.end(), label, [this](const std::string& l, TreeItem other) {
    return text::CompareIgnoreCase(l, nodes_.at(other).label) < 0;
  });
  list.insert(pos, item);
}

void DirectoryTree::Unlink(TreeItem item) {
  std::vector<TreeItem>& list = ChildList(nodes_.at(item).parent);
  list.erase(std::find(list.begin(), list.end(), item));
}

TreeItem DirectoryTree::Insert(TreeItem parent, std::string_view label, TreeImage image, uint64_t param) {
  if (parent != kNoItem && Get(parent) == nullptr) return kNoItem;
  const TreeItem item = NextHandle();
  Node node;
  node.parent = parent;
  node.label = std::string(label);
  node.image = image;
  node.param = param;
  nodes_.emplace(item, std::move(node));
  Link(parent, item);
  return item;
}

bool DirectoryTree::Delete(TreeItem item) {
  if (Get(item) == nullptr) return false;
  Unlink(item);
  std::vector<TreeItem> doomed{item};
  while (!doomed.empty()) {
    const TreeItem next = doomed.back();
    doomed.pop_back();
    auto it = nodes_.find(next);
    doomed.insert(doomed.end(), it->second.children.begin(), it->second.children.end());
    if (selected_ == next) selected_ = kNoItem;
    nodes_.erase(it);
  }
  return true;
}

void DirectoryTree::DeleteAll() {
  nodes_.clear();
  top_.clear();
  selected_ = kNoItem;
}

bool DirectoryTree::Move(TreeItem item, TreeItem new_parent) {
  Node* node = Get(item);
  if (node == nullptr || Get(new_parent) == nullptr) return false;
  for (TreeItem up = new_parent; up != kNoItem; up = nodes_.at(up).parent) {
    if (up == item) return false;
  }
  Unlink(item);
  node->parent = new_parent;
  Link(new_parent, item);
  return true;
}

bool DirectoryTree::SetLabel(TreeItem item, std::string_view label) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  node->label = std::string(label);
  if (node->parent != kNoItem) {
    Unlink(item);
    Link(node->parent, item);
  }
  return true;
}

bool DirectoryTree::SetImage(TreeItem item, TreeImage image) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  node->image = image;
  return true;
}

bool DirectoryTree::SetParam(TreeItem item, uint64_t param) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  node->param = param;
  return true;
}

bool DirectoryTree::SetBold(TreeItem item, bool bold) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  node->bold = bold;
  return true;
}

bool DirectoryTree::SetExpanded(TreeItem item, bool expanded) {
  Node* node = Get(item);
  if (node == nullptr) return false;
  node->expanded = expanded;
  return true;
}

bool DirectoryTree::Select(TreeItem item) {
  if (item != kNoItem && Get(item) == nullptr) return false;
  selected_ = item;
  return true;
}

std::optional<TreeItem> DirectoryTree::Parent(TreeItem item) const {
  const Node* node = Get(item);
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
  if (item == kNoItem) return top_;
  const Node* node = Get(item);
  return node == nullptr ? std::vector<TreeItem>{} : node->children;
}

bool DirectoryTree::HasChildren(TreeItem item) const {
  if (item == kNoItem) return !top_.empty();
  const Node* node = Get(item);
  return node != nullptr && !node->children.empty();
}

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
