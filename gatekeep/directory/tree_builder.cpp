#include "gatekeep/directory/tree_builder.h"

#include <cstddef>
#include <deque>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/text.h"

namespace kex::gatekeep {

namespace text = platform::text;

TreeItem TreeRoots::ForType(int type) const {
  switch (type) {
    case kClientEmapServer:
      return emap;
    case kClientControlCenter:
      return control_center;
    default:
      return dvr;
  }
}

namespace {

using HandleMap = std::unordered_map<uint32_t, TreeItem>;  // stored handle -> new item

TreeItem AppendRoot(DirectoryTree& tree, const std::string& label) {
  const TreeItem root = tree.Insert(kNoItem, label, kImageRoot, 0);
  tree.SetBold(root, true);
  return root;
}

// Places the areas; fills `placed` with the stored handle of every placed area.
void PlaceAreas(DirectoryTree& tree, const TreeRoots& roots, const std::vector<PASS_GRUOP_INFO*>& recs,
                HandleMap& placed) {
  // Areas waiting for a parent, by the stored handle of that parent.
  std::unordered_map<uint32_t, std::vector<PASS_GRUOP_INFO*>> waiting;
  // Placed areas whose waiting children are still to be placed: stored handle, new item.
  std::deque<std::pair<uint32_t, TreeItem>> to_visit;

  auto place = [&](PASS_GRUOP_INFO& rec, TreeItem parent) {
    const uint32_t stored = rec.treeItem;
    const TreeItem item = tree.Insert(parent, RecordName(rec), kImageArea, 0);
    rec.treeItem = item;
    rec.pending = 0;
    // A stored handle shared by two areas (a damaged file) keeps its first area.
    if (stored != kNoItem && placed.emplace(stored, item).second) to_visit.emplace_back(stored, item);
  };

  for (PASS_GRUOP_INFO* rec : recs) {
    if (RecordName(*rec).empty()) continue;
    if (rec->parentItem != kNoItem) {
      rec->pending = 1;
      waiting[rec->parentItem].push_back(rec);
    } else {
      place(*rec, roots.ForType(rec->areaType));
    }
  }
  while (!to_visit.empty()) {
    const auto [stored, item] = to_visit.front();
    to_visit.pop_front();
    auto it = waiting.find(stored);
    if (it == waiting.end()) continue;
    std::vector<PASS_GRUOP_INFO*> children = std::move(it->second);
    waiting.erase(it);
    for (PASS_GRUOP_INFO* child : children) {
      child->parentItem = item;
      place(*child, item);
    }
  }
}

}  // namespace

TreeRoots BuildTree(DirectoryTree& tree, AreaTable& areas, ClientTable& clients, const RootTexts& texts) {
  TreeRoots roots;
  roots.dvr = AppendRoot(tree, texts.dvr);
  roots.emap = AppendRoot(tree, texts.emap);
  roots.control_center = AppendRoot(tree, texts.control_center);
  tree.Select(roots.dvr);

  HandleMap placed;
  areas.EditAll(
      [&](const std::vector<PASS_GRUOP_INFO*>& recs) { PlaceAreas(tree, roots, recs, placed); });

  clients.EditAll([&](const std::vector<PASS_CLIENT_INFO*>& recs) {
    for (PASS_CLIENT_INFO* rec : recs) {
      TreeItem parent = roots.ForType(rec->clientType);
      if (rec->parentItem != kNoItem) {
        auto it = placed.find(rec->parentItem);
        if (it != placed.end()) parent = it->second;
      }
      rec->parentItem = parent;
      rec->treeItem = tree.Insert(parent, RecordName(*rec), kImageClientOffline, 0);
    }
  });

  tree.SetExpanded(roots.dvr, true);
  tree.SetExpanded(roots.emap, true);
  tree.SetExpanded(roots.control_center, true);
  return roots;
}

TreeItem FindAreaOrRoot(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas,
                        std::string_view name) {
  for (TreeItem root : {roots.dvr, roots.emap, roots.control_center}) {
    const std::optional<std::string_view> label = tree.Label(root);
    if (label && text::EqualsIgnoreCase(*label, name)) return root;
  }
  const std::optional<PASS_GRUOP_INFO> area = areas.Find(name);
  if (!area) return kNoItem;
  // An area that was never placed still holds a handle of an earlier tree,
  // which may name an unrelated item of this one.
  const std::optional<std::string_view> label = tree.Label(area->treeItem);
  if (!label || tree.Image(area->treeItem) != kImageArea || !text::EqualsIgnoreCase(*label, name)) {
    return kNoItem;
  }
  return area->treeItem;
}

int AreaTypeOfItem(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas, TreeItem item) {
  if (item == kNoItem || item == roots.dvr) return kClientDvr;
  if (item == roots.emap) return kClientEmapServer;
  if (item == roots.control_center) return kClientControlCenter;
  const std::optional<std::string_view> label = tree.Label(item);
  if (!label) return kClientDvr;
  const std::optional<PASS_GRUOP_INFO> area = areas.Find(*label);
  return area ? static_cast<int>(area->areaType) : static_cast<int>(kClientDvr);
}

std::string FormatNumbered(std::string_view numbered, int n) {
  const std::string number = std::to_string(n);
  const std::size_t at = numbered.find("%d");
  if (at == std::string_view::npos) return std::string(numbered) + " " + number;
  std::string out(numbered.substr(0, at));
  out += number;
  out += numbered.substr(at + 2);
  return out;
}

std::string DefaultAreaName(std::string_view base, std::string_view numbered,
                            const std::function<bool(std::string_view)>& taken) {
  std::string candidate(text::Truncate(base, kMaxNameLength));
  if (!taken(candidate)) return candidate;
  // Areas and roots together take at most this many names.
  constexpr int kMostTaken = static_cast<int>(AreaTable::kMaxAreas) + 3;
  for (int n = 1; n <= kMostTaken + 1; ++n) {
    candidate = std::string(text::Truncate(FormatNumbered(numbered, n), kMaxNameLength));
    if (!taken(candidate)) return candidate;
  }
  return std::string();
}

std::string DefaultAreaName(const DirectoryTree& tree, const TreeRoots& roots, const AreaTable& areas,
                            std::string_view base, std::string_view numbered) {
  // An area that is not shown still holds its name in the table.
  return DefaultAreaName(base, numbered, [&](std::string_view name) {
    return FindAreaOrRoot(tree, roots, areas, name) != kNoItem || areas.Find(name).has_value();
  });
}

}  // namespace kex::gatekeep
