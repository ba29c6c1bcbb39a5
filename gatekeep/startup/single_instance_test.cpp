/*
 * Drives SingleInstance and the console-handle functions across real processes in a temporary data
 * root. A first child acquires, publishes its pid as the handle, listens for raise requests and
 * signals the parent each time. The parent then checks that a second start is refused and raises
 * the first, that a start after the first is killed takes over the abandoned mutex, and that after
 * its end a fresh process acquires without takeover. Two more tests cover reading back and
 * removing "hServer" and how the listener filters requests by handle.
 */
#include "gatekeep/startup/single_instance.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>

#include "gatekeep/startup/console_handle.h"
#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::gatekeep {
namespace {

using kex::testing::ChildProcess;
using platform::Hive;
using platform::NamedEvent;
using platform::NamedMutex;
using platform::Registry;
using platform::WaitResult;

// A failed open is recorded as a test failure and yields null.
std::unique_ptr<Registry> OpenHkcu(const platform::DataRoot& root) {
  auto reg = Registry::Open(root, Hive::kCurrentUser);
  EXPECT_TRUE(reg.ok()) << reg.status().ToString();
  return reg.ok() ? std::move(*reg) : nullptr;
}

TEST(SingleInstanceTest, ASecondStartIsRefusedAndRaisesTheRunningConsole) {
  kex::testing::TempRoot temp;
  ChildProcess first = ChildProcess::Start([&](ChildProcess& self) {
    std::unique_ptr<Registry> hkcu = OpenHkcu(temp.root());
    Result<SingleInstance> instance = SingleInstance::Acquire(temp.root(), *hkcu);
    if (!instance.ok()) return 1;
    instance->SetRunning();
    if (!PublishConsoleHandle(*hkcu, ThisConsoleHandle()).ok()) return 2;
    auto listener = StartRaiseListener(temp.root(), ThisConsoleHandle(), [&] { self.Signal(); });
    if (!listener.ok()) return 3;
    self.Signal();  // running
    // The child waits here forever, holding the mutex, until the parent kills it.
    for (;;) ::pause();
  });
  // This first signal is the "running" one, sent after the listener has started.
  ASSERT_TRUE(first.WaitSignal());
  // Handles that keep the named objects alive through the first's death.
  Result<NamedEvent> event = NamedEvent::OpenExisting(temp.root(), kSingleInstanceEvent);
  ASSERT_TRUE(event.ok());
  EXPECT_EQ(event->Wait(std::chrono::milliseconds(0)), WaitResult::kSignaled);
  Result<NamedMutex> keep = NamedMutex::OpenExisting(temp.root(), kSingleInstanceMutex);
  ASSERT_TRUE(keep.ok());

  std::unique_ptr<Registry> hkcu = OpenHkcu(temp.root());
  EXPECT_EQ(*ReadConsoleHandle(*hkcu), static_cast<ConsoleHandle>(first.pid()));
  Result<SingleInstance> second = SingleInstance::Acquire(temp.root(), *hkcu);
  EXPECT_EQ(second.status().code(), Status::Code::kAlreadyExists);
  // This second signal comes from the first child's raise callback, showing that the refused
  // start's request reached its listener.
  EXPECT_TRUE(first.WaitSignal()) << "the running console was not asked to come to the front";

  // The first dies holding the mutex; a start after that runs as the first.
  first.Kill();
  first.Wait();
  {
    Result<SingleInstance> third = SingleInstance::Acquire(temp.root(), *hkcu);
    ASSERT_TRUE(third.ok()) << third.status().ToString();
    // The first was killed while holding the mutex, so the third finds it abandoned.
    EXPECT_TRUE(third->taken_over());
    third->SetRunning();
  }
  // Its end resets the event and lets the mutex go.
  EXPECT_EQ(event->Wait(std::chrono::milliseconds(0)), WaitResult::kTimedOut);
  // A separate process shows that the third really unlocked the mutex rather than abandoning it:
  // the fourth must acquire with taken_over false.
  ChildProcess fourth = ChildProcess::Start([&](ChildProcess&) {
    Result<SingleInstance> instance = SingleInstance::Acquire(temp.root(), *OpenHkcu(temp.root()));
    return instance.ok() && !instance->taken_over() ? 0 : 1;
  });
  EXPECT_EQ(fourth.Wait(), 0);
}

TEST(ConsoleHandleTest, PublishedHandleIsReadBackAndRemoved) {
  kex::testing::TempRoot temp;
  std::unique_ptr<Registry> hkcu = OpenHkcu(temp.root());
  EXPECT_TRUE(ReadConsoleHandle(*hkcu).status().IsNotFound());
  EXPECT_TRUE(RemoveConsoleHandle(*hkcu).ok());  // nothing there
  ASSERT_TRUE(PublishConsoleHandle(*hkcu, 0x1234).ok());
  // The lookup by "HSERVER" expects value names to match regardless of case, and the value to be a
  // 4-byte DWORD.
  EXPECT_EQ(*hkcu->QueryValueInfo(kUserSettingsKey, "HSERVER"),
            std::make_pair(platform::ValueType::kDword, std::size_t{4}));
  EXPECT_EQ(*ReadConsoleHandle(*hkcu), 0x1234u);
  ASSERT_TRUE(RemoveConsoleHandle(*hkcu).ok());
  EXPECT_TRUE(ReadConsoleHandle(*hkcu).status().IsNotFound());
  EXPECT_TRUE(RemoveConsoleHandle(*hkcu).ok());
}

TEST(ConsoleHandleTest, ListenerAnswersOnlyRequestsForItsHandle) {
  kex::testing::TempRoot temp;
  std::mutex mu;
  std::condition_variable cv;
  int raised = 0;
  const ConsoleHandle mine = 4242;
  auto listener = StartRaiseListener(temp.root(), mine, [&] {
    std::lock_guard<std::mutex> lock(mu);
    ++raised;
    cv.notify_all();
  });
  ASSERT_TRUE(listener.ok());
  // Sent in order to one receiver, so the last one arrives last.
  ASSERT_TRUE(RequestRaise(temp.root(), mine + 1).ok());
  const uint32_t other = *platform::RegisterMessage(temp.root(), "SomeOtherMessage");
  ASSERT_TRUE(platform::Broadcast(temp.root(), other, mine, 0).ok());
  ASSERT_TRUE(RequestRaise(temp.root(), mine).ok());
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return raised > 0; }));
  }
  // Destroying the listener first means no callback can still change raised when it is read
  // without the lock.
  listener->reset();
  EXPECT_EQ(raised, 1);
}

}  // namespace
}  // namespace kex::gatekeep
