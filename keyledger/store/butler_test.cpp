// The butler across processes: opening the block, the first run, attaching,
// saving and the abandoned store mutex.
#include "keyledger/store/butler.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include "keyledger/store/store_test_support.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::keyledger {
namespace {

using kex::testing::ChildProcess;
using kex::testing::TempRoot;
using store_testing::OpenTestButler;
using store_testing::TestAccount;
using store_testing::TestFirstRun;

TEST(ButlerTest, FreshMachineStartsEmptyAndTheFirstRunBuildsTheDefaultStore) {
  TempRoot temp;
  {
    std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
    ASSERT_TRUE(butler->open_status().ok()) << butler->open_status().ToString();
    EXPECT_FALSE(butler->block_existed());
    EXPECT_TRUE(butler->last_load_status().IsNotFound()) << butler->last_load_status().ToString();
    EXPECT_EQ(butler->probe_result(), 3);
    EXPECT_EQ(butler->GetAccountCount(), 0);
    EXPECT_EQ(butler->FindAccount("Guest"), -1);  // an empty block: a first run
    EXPECT_EQ(butler->FindAccount(""), -1);       // its zero record is nobody's
    StoreVersion version;
    ASSERT_EQ(butler->GetVersion(&version), StoreResult::kOk);
    EXPECT_EQ(version.high, (5u << 16) | 1u);
    EXPECT_EQ(version.low, 0u);

    ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
    EXPECT_FALSE(butler->dirty());  // saved
    EXPECT_EQ(butler->revision(), kCurrentRevision);
    EXPECT_EQ(butler->GetAccountCount(), 1);
    EXPECT_EQ(butler->FindAccount("Guest"), 0);
    EXPECT_TRUE(butler->IsDisabled(0));
    EXPECT_EQ(butler->FindAccount("admin"), 1);
    EXPECT_FALSE(butler->IsDisabled(1));
    EXPECT_EQ(butler->GetLevel("admin"), kLevelSupervisor);
  }
  // The block went with its last holder; the next start reads the stored copy.
  std::unique_ptr<CMyButler> again = OpenTestButler(temp.root());
  EXPECT_FALSE(again->block_existed());
  EXPECT_TRUE(again->last_load_status().ok()) << again->last_load_status().ToString();
  EXPECT_EQ(again->GetAccountCount(), 1);
  EXPECT_EQ(again->FindAccount("ADMIN"), 1);
  IdPassword current;
  ASSERT_EQ(again->GetCurrentUser(&current), StoreResult::kOk);
  EXPECT_EQ(current.id, "");  // the current user is not stored
}

TEST(ButlerTest, InvalidFirstRunAnswersChangeNothing) {
  TempRoot temp;
  std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
  FirstRunInfo info = TestFirstRun();
  info.id = std::string(40, 'x');
  EXPECT_EQ(butler->BuildDefaultStore(info), StoreResult::kInvalidArgument);
  EXPECT_EQ(butler->FindAccount("Guest"), -1);
}

// A second process attaches to the block the first one holds: it sees the
// block as it is (even changes not saved yet), and it reloads the DVR list
// and groups from the stored copy, so that its own saves keep them.
TEST(ButlerTest, SecondProcessAttachesToTheBlockAndKeepsTheStoredDvrList) {
  TempRoot temp;
  std::unique_ptr<CMyButler> first = OpenTestButler(temp.root());
  ASSERT_EQ(first->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
  ASSERT_EQ(first->AddDvr("Lobby"), StoreResult::kOk);
  ASSERT_EQ(first->AddDvr("Gate"), StoreResult::kOk);
  ASSERT_EQ(first->WithStore([](StoreBlock&, StoreLists& lists) {
    DvrGroup group;
    group.in_use = true;
    group.name = "doors";
    group.number = 0;
    group.members = {0, 1};
    lists.groups.push_back(group);
  }), StoreResult::kOk);
  ASSERT_TRUE(first->Save().ok());
  ASSERT_EQ(first->AddAccount(TestAccount("unsaved")), StoreResult::kOk);  // block only

  ChildProcess child = ChildProcess::Start([&](ChildProcess&) {
    std::unique_ptr<CMyButler> second = OpenTestButler(temp.root());
    if (!second->open_status().ok()) return 10;
    if (!second->block_existed()) return 11;
    if (second->GetAccountCount() != 2) return 12;
    if (second->FindAccount("unsaved") != 2) return 13;
    if (second->FindDvrNumber("GATE") != 1) return 14;
    if (!second->IsGroupMember(0, 1)) return 15;
    if (second->GetDvrCountInUse() != 2) return 16;
    if (!second->Save().ok()) return 17;
    return 0;
  });
  ASSERT_EQ(child.Wait(), 0);

  // What the second process saved still holds the DVR list.
  first.reset();
  std::unique_ptr<CMyButler> later = OpenTestButler(temp.root());
  EXPECT_FALSE(later->block_existed());
  EXPECT_EQ(later->FindDvrNumber("lobby"), 0);
  EXPECT_EQ(later->FindDvrNumber("gate"), 1);
  EXPECT_TRUE(later->IsGroupMember(0, 0));
  EXPECT_EQ(later->FindAccount("unsaved"), 2);  // the second save wrote the block
}

TEST(ButlerTest, AProcessKilledHoldingTheStoreMutexDoesNotWedgeTheOthers) {
  TempRoot temp;
  std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
  ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);

  ChildProcess holder = ChildProcess::Start([&](ChildProcess& self) {
    std::unique_ptr<CMyButler> mine = OpenTestButler(temp.root());
    (void)mine->WithStore([&](StoreBlock&, StoreLists&) {
      self.Signal();
      for (;;) ::pause();
    });
    return 1;
  });
  ASSERT_TRUE(holder.WaitSignal());
  holder.Kill();
  ASSERT_NE(holder.Wait(), -1);

  EXPECT_EQ(butler->FindAccount("admin"), 1);  // taken over as abandoned
  EXPECT_EQ(butler->AddAccount(TestAccount("after")), StoreResult::kOk);

  // The take-over left no extra level of ownership behind: another process
  // gets the mutex.
  ChildProcess next = ChildProcess::Start([&](ChildProcess&) {
    std::unique_ptr<CMyButler> mine = OpenTestButler(temp.root());
    return mine->FindAccount("after") == 2 ? 0 : 1;
  });
  EXPECT_EQ(next.Wait(std::chrono::seconds(20)), 0);
}

TEST(ButlerTest, SaveIfDirtySavesOnlyChanges) {
  TempRoot temp;
  std::unique_ptr<CMyButler> butler = OpenTestButler(temp.root());
  ASSERT_EQ(butler->BuildDefaultStore(TestFirstRun()), StoreResult::kOk);
  EXPECT_FALSE(butler->dirty());
  ASSERT_EQ(butler->StoreHint("admin", "new hint"), StoreResult::kOk);
  EXPECT_TRUE(butler->dirty());
  ASSERT_TRUE(butler->SaveIfDirty().ok());
  EXPECT_FALSE(butler->dirty());

  butler.reset();
  std::unique_ptr<CMyButler> again = OpenTestButler(temp.root());
  AccountInfo info;
  ASSERT_EQ(again->GetAccountInfo("admin", 0, &info), StoreResult::kOk);
  EXPECT_EQ(info.hint, "new hint");
}

}  // namespace
}  // namespace kex::keyledger
