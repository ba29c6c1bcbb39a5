#include "keyledger/store/account_index.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "platform/text.h"

namespace kex::keyledger {
namespace {

class AccountIndexTest : public ::testing::Test {
 protected:
  AccountIndexTest() : block_(std::make_unique<StoreBlock>()) {}
  void Set(int i, const char* id) {
    platform::text::CopyToField(block_->records[i].id, id);
    if (i > block_->header.last_index) block_->header.last_index = i;
  }
  // What a scan answers.
  int32_t Scan(std::string_view id, bool cs) {
    for (int32_t i = 0; i <= block_->header.last_index; ++i) {
      const std::string_view r = platform::text::FieldView(block_->records[i].id);
      if (cs ? r == id : platform::text::EqualsIgnoreCase(r, id)) return i;
    }
    return -1;
  }
  std::unique_ptr<StoreBlock> block_;
  AccountIndex index_;
};

TEST_F(AccountIndexTest, AnswersWhatAScanAnswers) {
  Set(0, "Guest");
  Set(1, "Admin");
  Set(2, "Ärger");
  Set(3, "admin");  // a second record with the same ID: the first one wins
  for (const bool cs : {false, true}) {
    for (const char* id : {"guest", "GUEST", "Admin", "admin", "ADMIN", "ärger", "ÄRGER", "nobody", ""}) {
      EXPECT_EQ(index_.Find(*block_, id, cs), Scan(id, cs)) << id << " case-sensitive " << cs;
    }
  }
}

TEST_F(AccountIndexTest, FollowsChangesOfOtherProcesses) {
  Set(0, "Guest");
  Set(1, "a");
  Set(2, "b");
  EXPECT_EQ(index_.Find(*block_, "b", false), 2);
  // Another process deletes "a": the last record moves into its place.
  std::memcpy(&block_->records[1], &block_->records[2], sizeof(AccountRecord));
  block_->records[2] = AccountRecord{};
  block_->header.last_index = 1;
  BumpChangeCounter(*block_);
  EXPECT_EQ(index_.Find(*block_, "b", false), 1);
  EXPECT_EQ(index_.Find(*block_, "a", false), -1);
  // A hit that no longer matches its record (a change made without raising
  // the counter) falls back to a scan, and the index is rebuilt.
  platform::text::CopyToField(block_->records[1].id, "c");
  EXPECT_EQ(index_.Find(*block_, "b", false), -1);
  EXPECT_EQ(index_.Find(*block_, "c", false), 1);
}

TEST_F(AccountIndexTest, ALoadNeverReusesACounter) {
  BumpChangeCounter(*block_);
  BumpChangeCounter(*block_);
  const uint64_t before = ChangeCounter(*block_);
  std::memset(block_->header.reserved1, 0, 8);  // the stored copy held an old counter
  RaiseChangeCounterAbove(*block_, before);
  EXPECT_GT(ChangeCounter(*block_), before);
}

}  // namespace
}  // namespace kex::keyledger
