#include "keyledger/store/dvr_commands.h"

#include <algorithm>
#include <vector>

#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

bool IsUsableName(std::string_view name) {
  return !name.empty() && name.size() <= kMaxDvrNameLength && name.find('\0') == std::string_view::npos;
}

void DropFromIndex(StoreLists& lists, std::size_t position) {
  auto& index = lists.dvr_index;
  index.erase(std::remove(index.begin(), index.end(), position), index.end());
}

// Inserts `position` into the name index at its sorted place.
void InsertSorted(StoreLists& lists, std::size_t position) {
  const std::string& name = lists.dvrs[position].name;
  auto at = std::lower_bound(lists.dvr_index.begin(), lists.dvr_index.end(), position,
                             [&](std::size_t a, std::size_t) {
                               const std::string_view an =
                                   a < lists.dvrs.size() ? std::string_view(lists.dvrs[a].name) : std::string_view();
                               return platform::text::CompareIgnoreCase(an, name) < 0;
                             });
  lists.dvr_index.insert(at, position);
}

}  // namespace

bool RemoveDvr(StoreBlock& block, StoreLists& lists, std::string_view name) {
  const int found = FindDvrPosition(lists, name);
  if (found < 0) return false;
  const std::size_t position = static_cast<std::size_t>(found);
  DvrEntry& entry = lists.dvrs[position];
  const int32_t number = entry.number;
  entry.in_use = false;
  entry.host_info.clear();
  entry.host_info.shrink_to_fit();
  DropFromIndex(lists, position);

  std::vector<int32_t> emptied;
  for (DvrGroup& group : lists.groups) {
    auto member = std::find(group.members.begin(), group.members.end(), number);
    if (member == group.members.end()) continue;
    group.members.erase(member);
    if (group.members.empty() && group.in_use) {
      group.in_use = false;
      group.name.clear();
      emptied.push_back(group.number);
    }
  }

  const int32_t last = LastIndex(block.header);
  for (int32_t i = 0; i <= last; ++i) {
    AccountRecord& record = block.records[i];
    const uint16_t mode = record.dvr_mode;
    const int32_t restriction = record.dvr_number;
    const bool to_dvr = mode == kDvrModeOne && restriction == number;
    const bool to_group = mode == kDvrModeGroup &&
                          std::find(emptied.begin(), emptied.end(), restriction) != emptied.end();
    if (to_dvr || to_group) {
      record.dvr_mode = kDvrModeAll;
      record.dvr_number = 0;
    }
  }
  return true;
}

RenameDvrResult RenameDvr(StoreLists& lists, std::string_view old_name, std::string_view new_name) {
  const int found = FindDvrPosition(lists, old_name);
  if (found < 0) return RenameDvrResult::kUnknown;
  if (!IsUsableName(new_name)) return RenameDvrResult::kBadName;
  const std::size_t position = static_cast<std::size_t>(found);
  DropFromIndex(lists, position);
  lists.dvrs[position].name = std::string(new_name);
  InsertSorted(lists, position);
  return RenameDvrResult::kRenamed;
}

void AnnounceDvr(const StoreLists& lists, DvrAnnouncements& announced, std::string_view name) {
  if (!IsUsableName(name)) return;
  const int found = FindDvrPosition(lists, name);
  if (found >= 0) {
    announced.present.insert(static_cast<std::size_t>(found));
    return;
  }
  for (const std::string& added : announced.added) {
    if (platform::text::EqualsIgnoreCase(added, name)) return;
  }
  announced.added.emplace_back(name);
}

void SynchroniseDvrs(StoreLists& lists, DvrAnnouncements& announced) {
  for (std::size_t i = 0; i < lists.dvrs.size(); ++i) {
    lists.dvrs[i].in_use = announced.present.count(i) != 0;
  }
  RebuildDvrIndex(lists);
  for (const std::string& name : announced.added) (void)AddDvr(lists, name);
  announced = DvrAnnouncements{};

  std::vector<int32_t> in_use;
  for (const DvrEntry& e : lists.dvrs) {
    if (e.in_use) in_use.push_back(e.number);
  }
  std::sort(in_use.begin(), in_use.end());
  for (DvrGroup& group : lists.groups) {
    std::erase_if(group.members, [&](int32_t m) { return !std::binary_search(in_use.begin(), in_use.end(), m); });
    if (group.members.empty()) group.in_use = false;
  }
}

}  // namespace kex::keyledger
