#include "keyledger/store/dvr_rules.h"

#include <gtest/gtest.h>

namespace kex::keyledger {
namespace {

StoreLists ListsWithGroups() {
  StoreLists lists;
  DvrGroup used;
  used.in_use = true;
  used.number = 4;
  used.members = {2, 5, 11999, 12000};
  DvrGroup unused;
  unused.in_use = false;
  unused.number = 6;
  unused.members = {2};
  lists.groups = {used, unused};
  for (int i = 0; i < 3; ++i) {
    DvrEntry e;
    e.in_use = i != 1;
    e.name = "dvr" + std::to_string(i);
    e.number = i;
    lists.dvrs.push_back(e);
  }
  return lists;
}

AccountRecord Record(uint16_t mode, int32_t number, uint8_t disabled = 0) {
  AccountRecord r{};
  r.dvr_mode = mode;
  r.dvr_number = number;
  r.disabled = disabled;
  return r;
}

TEST(DvrRulesTest, AccountAgainstOneDvr) {
  const StoreLists lists = ListsWithGroups();
  const struct {
    const char* what;
    AccountRecord record;
    int32_t dvr;
    bool valid;
  } kCases[] = {
      {"all DVRs", Record(0, 0), 77, true},
      {"all DVRs, this machine", Record(0, 0), -1, true},
      {"disabled", Record(0, 0, 1), 77, false},
      {"one DVR, that one", Record(1, 5), 5, true},
      {"one DVR, another", Record(1, 5), 6, false},
      {"one DVR, this machine", Record(1, 5), -1, false},
      {"group member", Record(2, 4), 5, true},
      {"group non-member", Record(2, 4), 3, false},
      {"group, this machine", Record(2, 4), -1, false},
      {"unused group", Record(2, 6), 2, false},
      {"missing group", Record(2, 9), 2, false},
      {"unknown mode", Record(3, 5), 5, false},
  };
  for (const auto& c : kCases) EXPECT_EQ(AccountMayUseDvr(c.record, lists, c.dvr), c.valid) << c.what;
}

TEST(DvrRulesTest, Bitmap) {
  const StoreLists lists = ListsWithGroups();
  DvrBitmap all = AccountDvrBitmap(Record(0, 0), lists);
  for (uint8_t b : all) ASSERT_EQ(b, 0xFF);

  DvrBitmap one = AccountDvrBitmap(Record(1, 13), lists);
  for (std::size_t i = 0; i < one.size(); ++i) ASSERT_EQ(one[i], i == 1 ? 0x20 : 0) << i;

  EXPECT_EQ(AccountDvrBitmap(Record(1, 12000), lists), DvrBitmap{});
  EXPECT_EQ(AccountDvrBitmap(Record(1, -1), lists), DvrBitmap{});

  DvrBitmap group = AccountDvrBitmap(Record(2, 4), lists);
  DvrBitmap expected{};
  expected[0] = 0x24;                 // 2 and 5
  expected[11999 / 8] = 1u << (11999 % 8);  // 12000 has no bit
  EXPECT_EQ(group, expected);

  EXPECT_EQ(AccountDvrBitmap(Record(2, 6), lists), DvrBitmap{});  // unused group
  EXPECT_EQ(AccountDvrBitmap(Record(7, 0), lists), DvrBitmap{});
}

TEST(DvrRulesTest, NumbersAnAccountMayUse) {
  const StoreLists lists = ListsWithGroups();
  EXPECT_EQ(AccountDvrNumbers(Record(0, 0), lists), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(AccountDvrNumbers(Record(1, 1), lists), (std::vector<int32_t>{1}));
  EXPECT_EQ(AccountDvrNumbers(Record(2, 4), lists), (std::vector<int32_t>{2, 5, 11999, 12000}));
  EXPECT_TRUE(AccountDvrNumbers(Record(2, 9), lists).empty());
  EXPECT_TRUE(AccountDvrNumbers(Record(5, 0), lists).empty());
}

}  // namespace
}  // namespace kex::keyledger
