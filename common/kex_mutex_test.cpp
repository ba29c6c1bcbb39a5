#include "common/kex_mutex.h"

#include <gtest/gtest.h>

#include <thread>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex {
namespace {

using Lock = CKexMutex::LockResult;

// Runs `f` on another thread (mutex ownership is per thread) and returns its result.
template <typename F>
auto OnOtherThread(F f) {
  decltype(f()) result{};
  std::thread([&] { result = f(); }).join();
  return result;
}

TEST(CKexMutexTest, SingleInstanceCheck) {
  testing::TempRoot temp;
  CKexMutex first(temp.root(), "XKexPassLogSingleInstanceMutex");
  EXPECT_FALSE(first.IsLocked());
  ASSERT_EQ(first.Lock(3), Lock::kAcquired);
  ASSERT_EQ(first.Lock(3), Lock::kAcquired);  // nests
  EXPECT_TRUE(first.IsLocked());

  // What a second instance, or the console asking "does the browser run?", sees.
  EXPECT_EQ(OnOtherThread([&] {
              CKexMutex second(temp.root(), "XKexPassLogSingleInstanceMutex");
              return second.Lock(3);
            }),
            Lock::kTimedOut);
  first.Unlock();
  EXPECT_EQ(OnOtherThread([&] {
              CKexMutex second(temp.root(), "XKexPassLogSingleInstanceMutex");
              return second.Lock(3);
            }),
            Lock::kTimedOut);
  first.Unlock();
  first.Unlock();  // one more than held: no effect
  EXPECT_EQ(OnOtherThread([&] {
              CKexMutex second(temp.root(), "XKexPassLogSingleInstanceMutex");
              return second.Lock(3);  // released again by its destructor
            }),
            Lock::kAcquired);
}

TEST(CKexMutexTest, DestructorReleasesEveryLevel) {
  testing::TempRoot temp;
  CKexMutex keeper(temp.root(), "m");  // keeps the named object alive
  {
    CKexMutex m(temp.root(), "m");
    ASSERT_EQ(m.Lock(CKexMutex::kInfinite), Lock::kAcquired);
    ASSERT_EQ(m.Lock(0), Lock::kAcquired);
  }
  EXPECT_EQ(OnOtherThread([&] {
              CKexMutex other(temp.root(), "m");
              return other.Lock(0);
            }),
            Lock::kAcquired);
}

TEST(CKexMutexTest, OwnerKilledGivesAcquiredAbandoned) {
  testing::TempRoot temp;
  CKexMutex waiter(temp.root(), "XKexPassLogSingleInstanceMutex");
  auto child = testing::ChildProcess::Start([&](testing::ChildProcess& self) {
    CKexMutex m(temp.root(), "XKexPassLogSingleInstanceMutex");
    if (m.Lock(1000) != Lock::kAcquired) return 1;
    self.Signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.WaitSignal());
  EXPECT_EQ(waiter.Lock(3), Lock::kTimedOut);
  child.Kill();
  child.Wait();
  EXPECT_EQ(waiter.Lock(5000), Lock::kAcquiredAbandoned);
  EXPECT_TRUE(waiter.IsLocked());
}

}  // namespace
}  // namespace kex
