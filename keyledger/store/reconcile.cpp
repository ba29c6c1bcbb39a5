#include "keyledger/store/reconcile.h"

#include <algorithm>
#include <vector>

#include "keyledger/store/block_access.h"
#include "keyledger/store/dvr_list.h"
#include "keyledger/store/dvr_rules.h"
#include "keyledger/store/templates.h"

namespace kex::keyledger {
namespace {

bool HasDvrEntry(const StoreLists& lists, int32_t number) {
  return std::any_of(lists.dvrs.begin(), lists.dvrs.end(),
                     [&](const DvrEntry& e) { return e.number == number; });
}

// Step 1: a restriction to a DVR that is not in the list, or to a group that
// is missing or unused, or an unknown mode, becomes "all DVRs".
void CheckRestriction(AccountRecord& record, const StoreLists& lists) {
  bool keep;
  switch (record.dvr_mode) {
    case kDvrModeAll:
      keep = true;
      break;
    case kDvrModeOne:
      keep = HasDvrEntry(lists, record.dvr_number);
      break;
    case kDvrModeGroup: {
      const DvrGroup* group = FindGroup(lists, record.dvr_number);
      keep = group != nullptr && group->in_use;
      break;
    }
    default:
      keep = false;
      break;
  }
  if (!keep) {
    record.dvr_mode = kDvrModeAll;
    record.dvr_number = 0;
  }
}

// A new profile table: pages 1-12 from the level's default sets for User,
// Power User and Supervisor; everything else zero.
ProfileTable NewProfile(const StoreHeader& header, uint16_t level) {
  ProfileTable table{};
  const int li = LevelIndex(level);
  if (li >= 1) {
    for (int p = 0; p < kPagesInUse; ++p) {
      table.pages[p] = header.templates[li].pages[p].defaults;
    }
  }
  return table;
}

}  // namespace

void ReconcileAccountProfiles(const StoreHeader& header, AccountRecord& record, StoreLists& lists) {
  CheckRestriction(record, lists);
  if (lists.dvrs.empty()) return;

  const std::vector<int32_t> numbers = AccountDvrNumbers(record, lists);
  std::vector<std::string> names;
  names.reserve(numbers.size());
  for (int32_t n : numbers) names.push_back(ProfileName(n));

  ProfileMap& profiles = lists.profiles[ProfileKey(IdOf(record))];
  std::erase_if(profiles, [&](const auto& entry) {
    return std::find(names.begin(), names.end(), entry.first) == names.end();
  });
  for (const std::string& name : names) {
    if (!profiles.contains(name)) profiles.emplace(name, NewProfile(header, record.level));
  }
}

void ReconcileProfiles(StoreBlock& block, StoreLists& lists) {
  const int32_t last = LastIndex(block.header);
  for (int32_t i = 0; i <= last; ++i) {
    ReconcileAccountProfiles(block.header, block.records[i], lists);
    // With no DVR list the pass ends after the first record, and the
    // profiles stay as they were loaded.
    if (lists.dvrs.empty()) return;
  }
}

}  // namespace kex::keyledger
