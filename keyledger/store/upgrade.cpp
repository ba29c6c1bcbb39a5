#include "keyledger/store/upgrade.h"

#include <cstring>
#include <functional>

#include "keyledger/store/block_access.h"

namespace kex::keyledger {
namespace {

using Profiles = std::map<std::string, ProfileMap>;

PrivilegeSet& Page(AccountRecord& rec, int page) { return rec.pages[page - 1]; }

bool IsUserOrAbove(const AccountRecord& rec) {
  return rec.level == kLevelUser || rec.level == kLevelPowerUser || rec.level == kLevelSupervisor;
}

// Calls `fn` for every record of `level` (0: every record).
void ForEach(StoreImage& image, uint16_t level, const std::function<void(AccountRecord&)>& fn) {
  for (AccountRecord& rec : image.records) {
    if (level == 0 || rec.level == level) fn(rec);
  }
}

void Step9(StoreImage& image, Profiles&) {
  for (AccountRecord& rec : image.records) {
    if (rec.level == kLevelSupervisor) Page(rec, 1).fn2 = 0xFFFF;
    if (rec.level == kLevelUser || rec.level == kLevelPowerUser) Page(rec, 1).fn2 = 1;
  }
}

void Step10(StoreImage& image, Profiles&) {
  ForEach(image, kLevelPowerUser, [](AccountRecord& r) { Page(r, 7).fn |= 2; });
}

void Step11(StoreImage& image, Profiles&) {
  ForEach(image, kLevelPowerUser, [](AccountRecord& r) { Page(r, 8).fn |= 4; });
}

void Step12(StoreImage& image, Profiles&) {
  ForEach(image, 0, [](AccountRecord& r) { r.last_use.year = 0xFFFF; });
}

void Step14(StoreImage& image, Profiles&) {
  for (std::size_t i = 1; i < image.records.size(); ++i) Page(image.records[i], 5).fn |= 0x6000;
}

void Step15(StoreImage& image, Profiles&) {
  ForEach(image, 0, [](AccountRecord& r) { Page(r, 3).fn |= 0x20; });
}

void Step16(StoreImage& image, Profiles&) {
  ForEach(image, kLevelSupervisor, [](AccountRecord& r) { Page(r, 5).fn &= 0x7FFF; });
  ForEach(image, 0, [](AccountRecord& r) {
    PrivilegeSet& set = Page(r, 5);
    set.fn2 = static_cast<uint16_t>((set.fn2 & 0xF000) | 0xA);
  });
}

void Step17(StoreImage& image, Profiles&) {
  ForEach(image, kLevelPowerUser, [](AccountRecord& r) { Page(r, 7).fn |= 4; });
}

void Step18(StoreImage& image, Profiles&) {
  ForEach(image, kLevelSupervisor, [](AccountRecord& r) {
    for (int page = 1; page <= kPageSlots; ++page) {
      PrivilegeSet& set = Page(r, page);
      if (page != 1) {
        set.camera_mask = kAllBits;
        set.audio_mask = kAllBits;
      }
      set.fn = page == 5 ? 0x7FFF : page == 12 ? 0xFFFE : 0xFFFF;
      set.fn2 = page == 5 ? 0xF000 : 0xFFFF;
    }
  });
}

void Step20(StoreImage& image, Profiles&) {
  ForEach(image, 0, [](AccountRecord& r) { Page(r, 1).fn2 |= 2; });
}

void Step21(StoreImage& image, Profiles&) {
  const uint16_t zero = 0;
  std::memcpy(reinterpret_cast<uint8_t*>(&image.header) + kOptionWordOffset, &zero, sizeof(zero));
}

void Step23(StoreImage& image, Profiles&) {
  ForEach(image, kLevelPowerUser, [](AccountRecord& r) { Page(r, 3).fn |= 0x80; });
}

void Step25(StoreImage& image, Profiles&) {
  for (AccountRecord& rec : image.records) {
    if (IsUserOrAbove(rec)) Page(rec, 1).fn2 |= 4;
  }
}

void Page11Rule(PrivilegeSet& set) {
  set.fn &= 0xFBFF;
  set.fn2 = 10;
}

void Step26(StoreImage& image, Profiles& profiles) {
  for (AccountRecord& rec : image.records) {
    if (!IsUserOrAbove(rec)) continue;
    Page11Rule(Page(rec, 11));
    const auto it = profiles.find(ProfileKey(IdOf(rec)));
    if (it == profiles.end()) continue;
    for (auto& [name, table] : it->second) Page11Rule(table.pages[10]);
  }
}

struct UpgradeStep {
  int32_t bound;  // applies when the revision is below this; the revision then becomes it
  void (*apply)(StoreImage&, Profiles&);
};

void NoChange(StoreImage&, Profiles&) {}

constexpr UpgradeStep kSteps[] = {
    {8, NoChange}, {9, Step9},   {10, Step10}, {11, Step11}, {12, Step12}, {14, Step14}, {15, Step15},
    {16, Step16},  {17, Step17}, {18, Step18}, {20, Step20}, {21, Step21}, {23, Step23}, {25, Step25},
    {26, Step26},
};
static_assert(kSteps[std::size(kSteps) - 1].bound == kCurrentRevision);

}  // namespace

bool UpgradeRevision(StoreImage& image, std::map<std::string, ProfileMap>& profiles, int32_t* revision) {
  bool applied = false;
  for (const UpgradeStep& step : kSteps) {
    if (*revision >= step.bound) continue;
    step.apply(image, profiles);
    *revision = step.bound;
    applied = true;
  }
  return applied;
}

}  // namespace kex::keyledger
