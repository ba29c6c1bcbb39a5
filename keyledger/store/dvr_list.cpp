#include "keyledger/store/dvr_list.h"

#include <algorithm>

#include "platform/text.h"

namespace kex::keyledger {
namespace {

using platform::text::CompareIgnoreCase;

bool IsValidName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDvrNameLength &&
         name.find('\0') == std::string_view::npos;
}

// The name of the entry at `pos`; empty for a position outside the list (an
// index left stale by a caller then misses, but never reads past the list).
std::string_view NameAt(const StoreLists& lists, std::size_t pos) {
  return pos < lists.dvrs.size() ? std::string_view(lists.dvrs[pos].name) : std::string_view();
}

// First index slot whose entry's name is not less than `name`.
std::vector<std::size_t>::const_iterator LowerBound(const StoreLists& lists,
                                                    std::string_view name) {
  return std::lower_bound(lists.dvr_index.begin(), lists.dvr_index.end(), name,
                          [&](std::size_t pos, std::string_view key) {
                            return CompareIgnoreCase(NameAt(lists, pos), key) < 0;
                          });
}

void InsertIntoIndex(StoreLists& lists, std::size_t position) {
  auto at = LowerBound(lists, lists.dvrs[position].name);
  lists.dvr_index.insert(at, position);
}

bool InList(const StoreLists& lists, int position) {
  return position >= 0 && static_cast<std::size_t>(position) < lists.dvrs.size();
}

}  // namespace

void RebuildDvrIndex(StoreLists& lists) {
  lists.dvr_index.clear();
  for (std::size_t i = 0; i < lists.dvrs.size(); ++i) {
    if (!lists.dvrs[i].in_use) continue;
    auto at = LowerBound(lists, lists.dvrs[i].name);
    if (at != lists.dvr_index.end() && CompareIgnoreCase(NameAt(lists, *at), lists.dvrs[i].name) == 0) {
      continue;  // a second entry of the same name cannot be found by name
    }
    lists.dvr_index.insert(at, i);
  }
}

int FindDvrPosition(const StoreLists& lists, std::string_view name) {
  auto at = LowerBound(lists, name);
  if (at == lists.dvr_index.end() || *at >= lists.dvrs.size()) return -1;
  if (CompareIgnoreCase(NameAt(lists, *at), name) != 0) return -1;
  return static_cast<int>(*at);
}

int32_t FindDvrNumber(const StoreLists& lists, std::string_view name) {
  const int pos = FindDvrPosition(lists, name);
  return pos < 0 ? -1 : lists.dvrs[static_cast<std::size_t>(pos)].number;
}

AddDvrResult AddDvr(StoreLists& lists, std::string_view name, int32_t* number) {
  if (!IsValidName(name)) return AddDvrResult::kBadName;
  if (FindDvrPosition(lists, name) >= 0) return AddDvrResult::kNameInUse;
  auto free_entry = std::find_if(lists.dvrs.begin(), lists.dvrs.end(),
                                 [](const DvrEntry& e) { return !e.in_use; });
  std::size_t position;
  if (free_entry != lists.dvrs.end()) {
    position = static_cast<std::size_t>(free_entry - lists.dvrs.begin());
    free_entry->host_info.clear();
  } else {
    position = lists.dvrs.size();
    DvrEntry appended;
    appended.number = static_cast<int32_t>(position);
    lists.dvrs.push_back(std::move(appended));
  }
  DvrEntry& entry = lists.dvrs[position];
  entry.in_use = true;
  entry.name = std::string(name);
  InsertIntoIndex(lists, position);
  if (number != nullptr) *number = entry.number;
  return AddDvrResult::kAdded;
}

bool SetHostInfo(StoreLists& lists, int position, std::span<const uint8_t> bytes) {
  if (bytes.empty() || !InList(lists, position)) return false;
  lists.dvrs[static_cast<std::size_t>(position)].host_info.assign(bytes.begin(), bytes.end());
  return true;
}

std::optional<std::vector<uint8_t>> GetHostInfo(const StoreLists& lists, int position) {
  if (!InList(lists, position)) return std::nullopt;
  return lists.dvrs[static_cast<std::size_t>(position)].host_info;
}

bool ClearHostInfo(StoreLists& lists, int position) {
  if (!InList(lists, position)) return false;
  std::vector<uint8_t>& info = lists.dvrs[static_cast<std::size_t>(position)].host_info;
  info.clear();
  info.shrink_to_fit();
  return true;
}

const DvrGroup* FindGroup(const StoreLists& lists, int32_t number) {
  for (const DvrGroup& g : lists.groups) {
    if (g.number == number) return &g;
  }
  return nullptr;
}

bool IsGroupMember(const DvrGroup& group, int32_t dvr) {
  if (dvr < 0) return false;
  return std::binary_search(group.members.begin(), group.members.end(), dvr);
}

int32_t NextDvrNumber(const StoreLists& lists) {
  for (const DvrEntry& e : lists.dvrs) {
    if (!e.in_use) return e.number;
  }
  return static_cast<int32_t>(lists.dvrs.size());
}

int32_t NextGroupNumber(const StoreLists& lists) {
  for (const DvrGroup& g : lists.groups) {
    if (!g.in_use) return g.number;
  }
  int32_t n = static_cast<int32_t>(lists.groups.size());
  while (FindGroup(lists, n) != nullptr) ++n;
  return n;
}

const DvrGroup* FindGroupByName(const StoreLists& lists, std::string_view name) {
  for (const DvrGroup& g : lists.groups) {
    if (g.in_use && platform::text::EqualsIgnoreCase(g.name, name)) return &g;
  }
  return nullptr;
}

namespace {

DvrGroup* FindGroupInUse(StoreLists& lists, int32_t number) {
  for (DvrGroup& g : lists.groups) {
    if (g.in_use && g.number == number) return &g;
  }
  return nullptr;
}

std::vector<int32_t> UsableMembers(const StoreLists& lists, std::vector<int32_t> members) {
  std::erase_if(members, [&](int32_t m) {
    return std::none_of(lists.dvrs.begin(), lists.dvrs.end(),
                        [&](const DvrEntry& e) { return e.in_use && e.number == m; });
  });
  std::sort(members.begin(), members.end());
  members.erase(std::unique(members.begin(), members.end()), members.end());
  return members;
}

}  // namespace

GroupResult AddGroup(StoreLists& lists, std::string_view name, std::vector<int32_t> members, int32_t* number) {
  if (!IsValidName(name)) return GroupResult::kBadName;
  if (FindGroupByName(lists, name) != nullptr) return GroupResult::kNameInUse;
  const int32_t assigned = NextGroupNumber(lists);
  auto free_group = std::find_if(lists.groups.begin(), lists.groups.end(),
                                 [](const DvrGroup& g) { return !g.in_use; });
  DvrGroup& group = free_group != lists.groups.end() ? *free_group : lists.groups.emplace_back();
  group.in_use = true;
  group.name = std::string(name);
  group.number = assigned;
  group.members = UsableMembers(lists, std::move(members));
  if (number != nullptr) *number = assigned;
  return GroupResult::kDone;
}

GroupResult EditGroup(StoreLists& lists, int32_t number, std::string_view name, std::vector<int32_t> members) {
  DvrGroup* group = FindGroupInUse(lists, number);
  if (group == nullptr) return GroupResult::kNotFound;
  if (!IsValidName(name)) return GroupResult::kBadName;
  const DvrGroup* named = FindGroupByName(lists, name);
  if (named != nullptr && named != group) return GroupResult::kNameInUse;
  group->name = std::string(name);
  group->members = UsableMembers(lists, std::move(members));
  return GroupResult::kDone;
}

GroupResult DeleteGroup(StoreLists& lists, int32_t number) {
  DvrGroup* group = FindGroupInUse(lists, number);
  if (group == nullptr) return GroupResult::kNotFound;
  group->in_use = false;
  group->name.clear();
  group->members.clear();
  return GroupResult::kDone;
}

}  // namespace kex::keyledger
