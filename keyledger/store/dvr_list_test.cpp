#include "keyledger/store/dvr_list.h"

#include <gtest/gtest.h>

#include <string>

namespace kex::keyledger {
namespace {

DvrEntry Entry(bool in_use, std::string name, int32_t number) {
  DvrEntry e;
  e.in_use = in_use;
  e.name = std::move(name);
  e.number = number;
  return e;
}

TEST(DvrListTest, AddAppendsNumberedByPositionAndRefusesATakenName) {
  StoreLists lists;
  int32_t number = -1;
  ASSERT_EQ(AddDvr(lists, "Lobby", &number), AddDvrResult::kAdded);
  EXPECT_EQ(number, 0);
  ASSERT_EQ(AddDvr(lists, "Gate", &number), AddDvrResult::kAdded);
  EXPECT_EQ(number, 1);
  EXPECT_EQ(AddDvr(lists, "LOBBY"), AddDvrResult::kNameInUse);
  EXPECT_EQ(lists.dvrs.size(), 2u);
  EXPECT_EQ(FindDvrNumber(lists, "gate"), 1);
  EXPECT_EQ(FindDvrNumber(lists, "Yard"), -1);
}

TEST(DvrListTest, AddReusesTheFirstFreeEntryWithItsNumberAndWithoutOldHostInfo) {
  StoreLists lists;
  lists.dvrs = {Entry(true, "A", 0), Entry(false, "old-1", 7), Entry(false, "old-2", 9),
                Entry(true, "D", 3)};
  lists.dvrs[1].host_info = {1, 2, 3};
  RebuildDvrIndex(lists);
  EXPECT_EQ(FindDvrNumber(lists, "old-1"), -1);  // unused entries are not indexed

  int32_t number = -1;
  ASSERT_EQ(AddDvr(lists, "New", &number), AddDvrResult::kAdded);
  EXPECT_EQ(number, 7);
  EXPECT_TRUE(lists.dvrs[1].in_use);
  EXPECT_EQ(lists.dvrs[1].name, "New");
  EXPECT_TRUE(lists.dvrs[1].host_info.empty());
  EXPECT_FALSE(lists.dvrs[2].in_use);
  EXPECT_EQ(lists.dvrs.size(), 4u);
  EXPECT_EQ(FindDvrNumber(lists, "NEW"), 7);
}

TEST(DvrListTest, NameIndexFindsEveryNameWhateverTheOrderOfAdding) {
  StoreLists lists;
  const std::string names[] = {"m", "B", "z", "a", "Q", "c", "y", "N", "dvr-10", "dvr-9", "x"};
  for (const std::string& n : names) ASSERT_EQ(AddDvr(lists, n), AddDvrResult::kAdded) << n;
  for (std::size_t i = 0; i < std::size(names); ++i) {
    std::string upper = names[i];
    for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    EXPECT_EQ(FindDvrNumber(lists, upper), static_cast<int32_t>(i)) << names[i];
  }
  // The same holds after the index is rebuilt from the list alone.
  lists.dvr_index.clear();
  RebuildDvrIndex(lists);
  for (std::size_t i = 0; i < std::size(names); ++i) {
    EXPECT_EQ(FindDvrNumber(lists, names[i]), static_cast<int32_t>(i));
  }
}

TEST(DvrListTest, BadNamesAreRefused) {
  StoreLists lists;
  EXPECT_EQ(AddDvr(lists, ""), AddDvrResult::kBadName);
  EXPECT_EQ(AddDvr(lists, std::string(35, 'n')), AddDvrResult::kBadName);
  EXPECT_EQ(AddDvr(lists, std::string("a\0b", 3)), AddDvrResult::kBadName);
  EXPECT_EQ(AddDvr(lists, std::string(34, 'n')), AddDvrResult::kAdded);
  EXPECT_TRUE(lists.dvrs.size() == 1);
}

TEST(DvrListTest, AStaleIndexMissesInsteadOfReadingPastTheList) {
  StoreLists lists;
  ASSERT_EQ(AddDvr(lists, "a"), AddDvrResult::kAdded);
  ASSERT_EQ(AddDvr(lists, "b"), AddDvrResult::kAdded);
  lists.dvrs.pop_back();  // replaced without rebuilding the index
  EXPECT_EQ(FindDvrNumber(lists, "b"), -1);
  EXPECT_EQ(AddDvr(lists, "c"), AddDvrResult::kAdded);
}

TEST(DvrListTest, HostInfoIsKeptPerListPosition) {
  StoreLists lists;
  ASSERT_EQ(AddDvr(lists, "a"), AddDvrResult::kAdded);
  ASSERT_EQ(AddDvr(lists, "b"), AddDvrResult::kAdded);
  const uint8_t big[] = {1, 2, 3, 4};
  const uint8_t small[] = {9};
  EXPECT_TRUE(SetHostInfo(lists, 1, big));
  EXPECT_TRUE(SetHostInfo(lists, 1, small));
  EXPECT_EQ(GetHostInfo(lists, 1), std::vector<uint8_t>{9});
  EXPECT_EQ(GetHostInfo(lists, 0), std::vector<uint8_t>{});

  EXPECT_FALSE(SetHostInfo(lists, 2, small));
  EXPECT_FALSE(SetHostInfo(lists, -1, small));
  EXPECT_FALSE(SetHostInfo(lists, 0, {}));
  EXPECT_FALSE(GetHostInfo(lists, 2).has_value());
  EXPECT_FALSE(ClearHostInfo(lists, -1));

  EXPECT_TRUE(ClearHostInfo(lists, 1));
  EXPECT_EQ(GetHostInfo(lists, 1), std::vector<uint8_t>{});
}

TEST(DvrListTest, GroupMembershipByBinarySearch) {
  DvrGroup group;
  group.in_use = true;
  group.members = {0, 3, 8, 12, 400};
  const struct {
    int32_t dvr;
    bool member;
  } kCases[] = {{0, true}, {3, true}, {400, true}, {1, false}, {401, false}, {-1, false}};
  for (const auto& c : kCases) EXPECT_EQ(IsGroupMember(group, c.dvr), c.member) << c.dvr;

  DvrGroup negative;
  negative.members = {-1};
  EXPECT_FALSE(IsGroupMember(negative, -1));  // this machine is never a member
}

}  // namespace
}  // namespace kex::keyledger
