#include "platform/broadcast.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/testing/child_process.h"
#include "platform/testing/temp_root.h"

namespace kex::platform {
namespace {

using std::chrono::milliseconds;
using testing::ChildProcess;

TEST(BroadcastTest, RegisteredIdsAreStablePerRootAndName) {
  testing::TempRoot temp;
  testing::TempRoot other;
  const uint32_t a = *RegisterMessage(temp.root(), "KexPasswordUpdateMSG");
  const uint32_t b = *RegisterMessage(temp.root(), "AnotherMessage");
  EXPECT_GE(a, 0xC000u);
  EXPECT_LE(a, 0xFFFFu);
  EXPECT_NE(a, b);
  EXPECT_EQ(*RegisterMessage(temp.root(), "kexpasswordupdatemsg"), a);
  EXPECT_FALSE(RegisterMessage(temp.root(), "").ok());
  EXPECT_FALSE(RegisterMessage(temp.root(), "two\nlines").ok());
  // Another process sees the same ids.
  ChildProcess child = ChildProcess::Start([&](ChildProcess&) {
    Result<uint32_t> id = RegisterMessage(temp.root(), "AnotherMessage");
    return id.ok() && *id == b ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);
  (void)other;
}

TEST(BroadcastTest, ReachesEveryReceiverOfTheRootOnly) {
  testing::TempRoot temp;
  testing::TempRoot other;
  auto r1 = std::move(BroadcastReceiver::Open(temp.root())).value();
  auto r2 = std::move(BroadcastReceiver::Open(temp.root())).value();
  auto foreign = std::move(BroadcastReceiver::Open(other.root())).value();
  Result<int> sent = Broadcast(temp.root(), 0xC001, 42, -7);
  ASSERT_TRUE(sent.ok());
  EXPECT_EQ(*sent, 2);
  for (BroadcastReceiver* r : {r1.get(), r2.get()}) {
    std::optional<BroadcastMessage> m = r->Receive(milliseconds(1000));
    ASSERT_TRUE(m.has_value());
    EXPECT_EQ(m->message, 0xC001u);
    EXPECT_EQ(m->wparam, 42u);
    EXPECT_EQ(m->lparam, -7);
    EXPECT_EQ(m->sender, ::getpid());
  }
  EXPECT_FALSE(foreign->Receive(milliseconds(20)).has_value());
  r2.reset();
  EXPECT_EQ(*Broadcast(temp.root(), 0xC001, 0, 0), 1);
}

TEST(BroadcastTest, ReceiverOfADeadProcessIsForgotten) {
  testing::TempRoot temp;
  ChildProcess child = ChildProcess::Start([&](ChildProcess& self) {
    Result<std::unique_ptr<BroadcastReceiver>> r = BroadcastReceiver::Open(temp.root());
    if (!r.ok()) return 1;
    self.Signal();
    for (;;) ::pause();
  });
  ASSERT_TRUE(child.WaitSignal());
  EXPECT_EQ(*Broadcast(temp.root(), 0xC000, 1, 1), 1);
  child.Kill();
  child.Wait();
  EXPECT_EQ(*Broadcast(temp.root(), 0xC000, 1, 1), 0);
  EXPECT_TRUE(std::filesystem::is_empty(temp.root().Path("run/bcast")));
}

TEST(BroadcastTest, ListenerCallsBackOnItsOwnThreadUntilDestroyed) {
  testing::TempRoot temp;
  std::mutex mu;
  std::condition_variable cv;
  std::vector<std::pair<BroadcastMessage, std::thread::id>> got;
  auto listener = BroadcastListener::Start(temp.root(), [&](const BroadcastMessage& m) {
    std::lock_guard<std::mutex> lock(mu);
    got.emplace_back(m, std::this_thread::get_id());
    cv.notify_all();
  });
  ASSERT_TRUE(listener.ok());
  ASSERT_EQ(*Broadcast(temp.root(), 0xC123, 9, 10), 1);
  {
    std::unique_lock<std::mutex> lock(mu);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(5), [&] { return !got.empty(); }));
    EXPECT_EQ(got[0].first.message, 0xC123u);
    EXPECT_EQ(got[0].first.lparam, 10);
    EXPECT_NE(got[0].second, std::this_thread::get_id());
  }
  listener->reset();
  EXPECT_EQ(*Broadcast(temp.root(), 0xC123, 0, 0), 0);
}

TEST(BroadcastTest, ChildProcessSendsToParent) {
  testing::TempRoot temp;
  auto receiver = std::move(BroadcastReceiver::Open(temp.root())).value();
  ChildProcess child = ChildProcess::Start([&](ChildProcess&) {
    Result<int> n = Broadcast(temp.root(), 0xC005, 1, 2);
    return n.ok() && *n == 1 ? 0 : 1;
  });
  EXPECT_EQ(child.Wait(), 0);
  std::optional<BroadcastMessage> m = receiver->Receive(milliseconds(2000));
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(m->message, 0xC005u);
  EXPECT_EQ(m->sender, child.pid());
}

TEST(BroadcastTest, MessagesFromAnotherUserAreDropped) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
  testing::TempRoot temp;
  auto receiver = std::move(BroadcastReceiver::Open(temp.root())).value();
  std::string marker;
  for (const auto& e : std::filesystem::directory_iterator(temp.root().Path("run/bcast"))) {
    marker = e.path().filename().string();
  }
  ASSERT_FALSE(marker.empty());
  const std::string name = "kex." + temp.root().object_namespace() + ".bc." + marker;
  // Another user who learned the receiver's address sends a forged notice.
  ChildProcess forger = ChildProcess::Start([&](ChildProcess&) {
    if (::setgid(65534) != 0 || ::setuid(65534) != 0) return 1;
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un addr {};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path + 1, name.data(), name.size());
    const struct {
      uint32_t magic = 0x4342584B, message = 0xC000;
      uint64_t wparam = 1;
      int64_t lparam = 1;
    } __attribute__((packed)) wire;
    const auto len = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return ::sendto(fd, &wire, sizeof wire, 0, reinterpret_cast<sockaddr*>(&addr), len) == sizeof wire ? 0 : 2;
  });
  ASSERT_EQ(forger.Wait(), 0);
  EXPECT_FALSE(receiver->Receive(milliseconds(100)).has_value());
  // The same datagram from our own user is taken.
  ASSERT_EQ(*Broadcast(temp.root(), 0xC000, 1, 1), 1);
  EXPECT_TRUE(receiver->Receive(milliseconds(1000)).has_value());
}

}  // namespace
}  // namespace kex::platform
