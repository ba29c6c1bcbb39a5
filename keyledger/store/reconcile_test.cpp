#include "keyledger/store/reconcile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger {
namespace {

class ReconcileTest : public ::testing::Test {
 protected:
  ReconcileTest() : block_(std::make_unique<StoreBlock>()) {
    FillBuiltinTemplates(block_->header);
    block_->header.page_count = kPagesInUse;
  }

  // Appends a record and returns its index.
  int Add(const char* id, uint16_t level, uint16_t mode, int32_t number) {
    const int i = count_++;
    AccountRecord& r = block_->records[i];
    platform::text::CopyToField(r.id, id);
    r.level = level;
    r.dvr_mode = mode;
    r.dvr_number = number;
    block_->header.last_index = i;
    return i;
  }

  void AddDvr(bool in_use, int32_t number) {
    DvrEntry e;
    e.in_use = in_use;
    e.name = "dvr" + std::to_string(number);
    e.number = number;
    lists_.dvrs.push_back(e);
  }

  void AddGroup(bool in_use, int32_t number, std::vector<int32_t> members) {
    DvrGroup g;
    g.in_use = in_use;
    g.number = number;
    g.name = "group" + std::to_string(number);
    g.members = std::move(members);
    lists_.groups.push_back(g);
  }

  static ProfileTable Marked(uint16_t mark) {
    ProfileTable t{};
    t.pages[0].fn = mark;
    return t;
  }

  std::vector<std::string> ProfileNames(const std::string& key) const {
    std::vector<std::string> names;
    auto it = lists_.profiles.find(key);
    if (it == lists_.profiles.end()) return names;
    for (const auto& [name, table] : it->second) names.push_back(name);
    return names;
  }

  std::unique_ptr<StoreBlock> block_;
  StoreLists lists_;
  int count_ = 0;
};

TEST_F(ReconcileTest, RestrictionsToMissingDvrsOrGroupsBecomeUnrestricted) {
  AddDvr(true, 0);
  AddDvr(false, 1);
  AddGroup(true, 10, {0});
  AddGroup(false, 11, {0});
  const struct {
    uint16_t mode;
    int32_t number;
    uint16_t mode_after;
    int32_t number_after;
  } kCases[] = {
      {0, 0, 0, 0},
      {1, 0, 1, 0},    // DVR in use
      {1, 1, 1, 1},    // DVR in the list but unused: kept
      {1, 5, 0, 0},    // not in the list
      {2, 10, 2, 10},  // group in use
      {2, 11, 0, 0},   // unused group
      {2, 12, 0, 0},   // missing group
      {3, 0, 0, 0},    // unknown mode
      {0xFFFF, 7, 0, 0},
  };
  Add("Guest", kLevelGuest, 0, 0);
  for (const auto& c : kCases) Add(("user" + std::to_string(count_)).c_str(), kLevelUser, c.mode, c.number);

  ReconcileProfiles(*block_, lists_);

  for (std::size_t k = 0; k < std::size(kCases); ++k) {
    const AccountRecord& r = block_->records[k + 1];
    EXPECT_EQ(+r.dvr_mode, kCases[k].mode_after) << k;
    EXPECT_EQ(+r.dvr_number, kCases[k].number_after) << k;
  }
}

TEST_F(ReconcileTest, WithNoDvrListThePassEndsAfterTheFirstRecord) {
  Add("Guest", kLevelGuest, 1, 3);      // checked: DVR 3 is not in the (empty) list
  Add("second", kLevelUser, 1, 3);      // not reached
  Add("third", kLevelUser, 9, 0);       // not reached
  lists_.profiles["SECOND"]["3"] = Marked(0x1234);

  ReconcileProfiles(*block_, lists_);

  EXPECT_EQ(+block_->records[0].dvr_mode, 0);
  EXPECT_EQ(+block_->records[1].dvr_mode, 1);
  EXPECT_EQ(+block_->records[1].dvr_number, 3);
  EXPECT_EQ(+block_->records[2].dvr_mode, 9);
  EXPECT_EQ(ProfileNames("SECOND"), std::vector<std::string>{"3"});
  EXPECT_EQ(lists_.profiles.count("GUEST"), 0u);
}

TEST_F(ReconcileTest, ProfilesFollowTheDvrsTheAccountMayUse) {
  AddDvr(true, 0);
  AddDvr(false, 1);
  AddDvr(true, 2);
  AddDvr(true, 12);
  AddGroup(true, 5, {2, 12});
  Add("Guest", kLevelGuest, 0, 0);
  Add("All", kLevelPowerUser, 0, 0);
  Add("One", kLevelSupervisor, 1, 1);
  Add("Grouped", kLevelUser, 2, 5);
  lists_.profiles["ALL"]["0"] = Marked(0xAAAA);   // kept as it is
  lists_.profiles["ALL"]["1"] = Marked(0xBBBB);   // DVR 1 is unused: dropped
  lists_.profiles["ALL"]["x"] = Marked(0xCCCC);   // not a DVR: dropped
  lists_.profiles["GROUPED"]["0"] = Marked(1);    // not in the group: dropped

  ReconcileProfiles(*block_, lists_);

  EXPECT_EQ(ProfileNames("GUEST"), (std::vector<std::string>{"0", "12", "2"}));
  EXPECT_EQ(ProfileNames("ALL"), (std::vector<std::string>{"0", "12", "2"}));
  EXPECT_EQ(ProfileNames("ONE"), std::vector<std::string>{"1"});
  EXPECT_EQ(ProfileNames("GROUPED"), (std::vector<std::string>{"12", "2"}));
  EXPECT_EQ(+lists_.profiles["ALL"]["0"].pages[0].fn, 0xAAAA);

  // New tables: pages 1-12 are the level's default sets, the rest zero; a
  // Guest-level account gets an all-zero table.
  const ProfileTable& made = lists_.profiles["ALL"]["2"];
  const LevelTemplate& power = block_->header.templates[LevelIndex(kLevelPowerUser)];
  for (int p = 0; p < kPageSlots; ++p) {
    const PrivilegeSet expected = p < kPagesInUse ? power.pages[p].defaults : PrivilegeSet{};
    EXPECT_EQ(std::memcmp(&made.pages[p], &expected, sizeof(PrivilegeSet)), 0) << "page " << p + 1;
  }
  const ProfileTable zero{};
  EXPECT_EQ(std::memcmp(&lists_.profiles["GUEST"]["2"], &zero, sizeof(zero)), 0);
  EXPECT_EQ(+lists_.profiles["ONE"]["1"].pages[4].fn,
            +block_->header.templates[3].pages[4].defaults.fn);
}

TEST_F(ReconcileTest, AnAccountThatMayUseNoDvrLosesAllProfiles) {
  AddDvr(false, 0);  // the list is not empty, but nothing is in use
  Add("Guest", kLevelGuest, 0, 0);
  Add("All", kLevelUser, 0, 0);
  lists_.profiles["ALL"]["0"] = Marked(1);
  ReconcileProfiles(*block_, lists_);
  EXPECT_TRUE(ProfileNames("ALL").empty());
}

}  // namespace
}  // namespace kex::keyledger
