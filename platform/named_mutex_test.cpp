#include "platform/named_mutex.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;

TEST(NamedMutexTest, RecursiveForItsOwnerAndExclusiveForOthers) {
  testing::TempRoot temp;
  Result<NamedMutex> m = NamedMutex::Create(temp.root(), "G_REMOTE_Mem_Data");
  ASSERT_TRUE(m.ok());
  EXPECT_FALSE(m->existed());
  ASSERT_EQ(m->Lock(), WaitResult::kSignaled);
  ASSERT_EQ(m->Lock(milliseconds(0)), WaitResult::kSignaled);  // again, same thread

  Result<NamedMutex> other = NamedMutex::OpenExisting(temp.root(), "G_REMOTE_Mem_Data");
  ASSERT_TRUE(other.ok());
  EXPECT_TRUE(other->existed());
  std::thread([&] {
    EXPECT_EQ(other->Lock(milliseconds(0)), WaitResult::kTimedOut);
    EXPECT_EQ(other->Lock(milliseconds(30)), WaitResult::kTimedOut);
    EXPECT_FALSE(other->Unlock().ok());  // not the owner
  }).join();

  ASSERT_TRUE(m->Unlock().ok());
  std::thread([&] { EXPECT_EQ(other->Lock(milliseconds(0)), WaitResult::kTimedOut); }).join();
  ASSERT_TRUE(m->Unlock().ok());
  std::thread([&] {
    EXPECT_EQ(other->Lock(milliseconds(0)), WaitResult::kSignaled);
    EXPECT_TRUE(other->Unlock().ok());
  }).join();
  EXPECT_FALSE(m->Unlock().ok());
}

TEST(NamedMutexTest, AThreadThatEndsHoldingItAbandonsIt) {
  testing::TempRoot temp;
  Result<NamedMutex> m = NamedMutex::Create(temp.root(), "m");
  ASSERT_TRUE(m.ok());
  std::thread([&] { ASSERT_EQ(m->Lock(), WaitResult::kSignaled); }).join();
  EXPECT_EQ(m->Lock(milliseconds(100)), WaitResult::kAbandoned);
  EXPECT_TRUE(m->Unlock().ok());
  EXPECT_EQ(m->Lock(milliseconds(0)), WaitResult::kSignaled);  // consistent again
  EXPECT_TRUE(m->Unlock().ok());
}

TEST(NamedMutexTest, KilledHolderHandsItToTheWaiterAsAbandoned) {
  testing::TempRoot temp;
  Result<NamedMutex> m = NamedMutex::Create(temp.root(), "RC_Remote_PASSWORD_ACCESS_DATA");
  ASSERT_TRUE(m.ok());
  ChildProcess child = ChildProcess::Start([&](ChildProcess& self) {
    Result<NamedMutex> mine = NamedMutex::OpenExisting(temp.root(), "RC_Remote_PASSWORD_ACCESS_DATA");
    if (!mine.ok() || mine->Lock() != WaitResult::kSignaled) return 1;
    self.Signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.WaitSignal());
  EXPECT_EQ(m->Lock(milliseconds(0)), WaitResult::kTimedOut);
  EXPECT_EQ(m->OwnerProcess(), static_cast<int32_t>(child.pid()));  // named in "held by" messages
  std::thread killer([&] {
    std::this_thread::sleep_for(milliseconds(50));
    child.Kill();
  });
  EXPECT_EQ(m->Lock(milliseconds(10000)), WaitResult::kAbandoned);  // waiting when it dies
  killer.join();
  EXPECT_EQ(m->OwnerProcess(), static_cast<int32_t>(::getpid()));
  EXPECT_TRUE(m->HeldByCallingThread());
  std::thread([&] { EXPECT_FALSE(m->HeldByCallingThread()); }).join();
  EXPECT_TRUE(m->Unlock().ok());
  EXPECT_EQ(m->OwnerProcess(), 0);
  EXPECT_FALSE(m->HeldByCallingThread());
}

TEST(NamedMutexTest, InitiallyOwnedOnlyWhenCreated) {
  testing::TempRoot temp;
  Result<NamedMutex> first = NamedMutex::Create(temp.root(), "single", /*initially_owned=*/true);
  ASSERT_TRUE(first.ok());
  std::thread([&] {
    Result<NamedMutex> second = NamedMutex::Create(temp.root(), "single", true);
    ASSERT_TRUE(second.ok());
    EXPECT_TRUE(second->existed());
    EXPECT_EQ(second->Lock(milliseconds(0)), WaitResult::kTimedOut);
  }).join();
  EXPECT_TRUE(first->Unlock().ok());
}

TEST(NamedMutexTest, TwoRootsNeverShareAMutex) {
  testing::TempRoot one;
  testing::TempRoot two;
  Result<NamedMutex> a = NamedMutex::Create(one.root(), "same");
  Result<NamedMutex> b = NamedMutex::Create(two.root(), "same");
  ASSERT_TRUE(a.ok() && b.ok());
  EXPECT_FALSE(b->existed());
  ASSERT_EQ(a->Lock(), WaitResult::kSignaled);
  std::thread([&] {
    EXPECT_EQ(b->Lock(milliseconds(0)), WaitResult::kSignaled);
    EXPECT_TRUE(b->Unlock().ok());
  }).join();
  EXPECT_TRUE(a->Unlock().ok());
}

}  // namespace
}  // namespace kex::platform
