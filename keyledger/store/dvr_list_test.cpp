#include "keyledger/store/dvr_list.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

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

DvrGroup Group(bool in_use, std::string name, int32_t number, std::vector<int32_t> members = {}) {
  DvrGroup g;
  g.in_use = in_use;
  g.name = std::move(name);
  g.number = number;
  g.members = std::move(members);
  return g;
}

// DVRs 0-3 in use, entry 4 (number 4) not.
StoreLists ListsWithDvrs() {
  StoreLists lists;
  lists.dvrs = {Entry(true, "a", 0), Entry(true, "b", 1), Entry(true, "c", 2), Entry(true, "d", 3),
                Entry(false, "gone", 4)};
  RebuildDvrIndex(lists);
  return lists;
}

TEST(DvrGroupTest, AddReusesTheFirstUnusedGroupElseAppendsUnderAFreeNumber) {
  StoreLists lists = ListsWithDvrs();
  // Number 2 is taken by the second group: an appended group cannot be
  // numbered by its position.
  lists.groups = {Group(true, "one", 0), Group(false, "", 5), Group(true, "two", 2)};
  EXPECT_EQ(NextGroupNumber(lists), 5);
  int32_t number = -1;
  ASSERT_EQ(AddGroup(lists, "reused", {3, 1, 3, 4, 9, -1}, &number), GroupResult::kDone);
  EXPECT_EQ(number, 5);
  EXPECT_TRUE(lists.groups[1].in_use);
  EXPECT_EQ(lists.groups[1].members, (std::vector<int32_t>{1, 3}));  // ascending, once, DVRs in use only

  EXPECT_EQ(NextGroupNumber(lists), 3);
  ASSERT_EQ(AddGroup(lists, "appended", {0}, &number), GroupResult::kDone);
  EXPECT_EQ(number, 3);
  ASSERT_EQ(lists.groups.size(), 4u);
  EXPECT_EQ(lists.groups[3].number, 3);
  EXPECT_EQ(lists.groups[3].name, "appended");

  lists.groups.push_back(Group(true, "four", 4));
  lists.groups.push_back(Group(true, "six", 6));
  EXPECT_EQ(NextGroupNumber(lists), 5 + 2);  // 6 entries; 5 (reused) and 6 taken
}

TEST(DvrGroupTest, NameRulesOfAddingAndRenaming) {
  const struct {
    const char* what;
    std::string name;
    GroupResult add;
    GroupResult rename_spare;  // EditGroup of "spare" to the name
  } kCases[] = {
      {"free name", "inside", GroupResult::kDone, GroupResult::kDone},
      {"34 bytes", std::string(34, 'g'), GroupResult::kDone, GroupResult::kDone},
      {"name of an unused group", "old", GroupResult::kDone, GroupResult::kDone},
      {"another's name, other case", "OUTSIDE", GroupResult::kNameInUse, GroupResult::kNameInUse},
      {"its own name, other case", "SPARE", GroupResult::kNameInUse, GroupResult::kDone},
      {"empty", "", GroupResult::kBadName, GroupResult::kBadName},
      {"35 bytes", std::string(35, 'g'), GroupResult::kBadName, GroupResult::kBadName},
      {"NUL", std::string("in\0side", 7), GroupResult::kBadName, GroupResult::kBadName},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.what);
    StoreLists lists = ListsWithDvrs();
    lists.groups = {Group(true, "outside", 0, {0}), Group(false, "old", 1), Group(true, "spare", 2, {1})};
    StoreLists edited = lists;
    EXPECT_EQ(AddGroup(lists, c.name, {2}), c.add);
    EXPECT_EQ(lists.groups[1].in_use, c.add == GroupResult::kDone);
    EXPECT_EQ(EditGroup(edited, 2, c.name, {2}), c.rename_spare);
    EXPECT_EQ(edited.groups[2].name, c.rename_spare == GroupResult::kDone ? c.name : "spare");
  }
}

TEST(DvrGroupTest, EditAndDeleteOnlyGroupsInUse) {
  StoreLists lists = ListsWithDvrs();
  lists.groups = {Group(true, "outside", 0, {0, 1}), Group(false, "", 1), Group(true, "inside", 2, {2})};
  EXPECT_EQ(EditGroup(lists, 1, "x", {0}), GroupResult::kNotFound);
  EXPECT_EQ(EditGroup(lists, 7, "x", {0}), GroupResult::kNotFound);
  ASSERT_EQ(EditGroup(lists, 0, "Outside", {3, 2}), GroupResult::kDone);  // own name, other case
  EXPECT_EQ(lists.groups[0].name, "Outside");
  EXPECT_EQ(lists.groups[0].members, (std::vector<int32_t>{2, 3}));

  ASSERT_EQ(DeleteGroup(lists, 2), GroupResult::kDone);
  EXPECT_FALSE(lists.groups[2].in_use);
  EXPECT_TRUE(lists.groups[2].name.empty());
  EXPECT_TRUE(lists.groups[2].members.empty());
  EXPECT_EQ(FindGroupByName(lists, "inside"), nullptr);
  EXPECT_EQ(DeleteGroup(lists, 2), GroupResult::kNotFound);
  EXPECT_EQ(DeleteGroup(lists, 1), GroupResult::kNotFound);
  ASSERT_NE(FindGroupByName(lists, "OUTSIDE"), nullptr);
  EXPECT_EQ(FindGroupByName(lists, "OUTSIDE")->number, 0);
}

TEST(DvrListTest, NextDvrNumberIsWhatAddHandsOut) {
  StoreLists lists = ListsWithDvrs();
  EXPECT_EQ(NextDvrNumber(lists), 4);
  int32_t number = -1;
  ASSERT_EQ(AddDvr(lists, "e", &number), AddDvrResult::kAdded);
  EXPECT_EQ(number, 4);
  EXPECT_EQ(NextDvrNumber(lists), 5);
  ASSERT_EQ(AddDvr(lists, "f", &number), AddDvrResult::kAdded);
  EXPECT_EQ(number, 5);
}

}  // namespace
}  // namespace kex::keyledger
