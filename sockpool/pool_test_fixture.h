// The fixture of the pool's loopback tests: a pool of two threads and a
// recording listener; helpers to listen and to connect a peer.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <utility>

#include "sockpool/sockpool.h"
#include "sockpool/testing/recording_callbacks.h"
#include "sockpool/testing/test_peer.h"

namespace kex::sockpool {

// A peer and the session the pool made for it.
struct Linked {
  std::unique_ptr<testing::TestPeer> peer;
  std::shared_ptr<testing::RecordingSession> session;
};

// Polls `condition` until it holds; false after testing::kPeerWait.
inline bool WaitUntil(const std::function<bool()>& condition) {
  const auto deadline = std::chrono::steady_clock::now() + testing::kPeerWait;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

// The references a test holds to a session: the listener's list and one copy.
inline bool PoolHolds(const std::shared_ptr<testing::RecordingSession>& session) {
  return session.use_count() > 2;
}

class PoolTest : public ::testing::Test {
 protected:
  using Kind = testing::SessionEvent::Kind;

  void SetUp() override {
    auto pool = Pool::Create(2);
    ASSERT_TRUE(pool.ok()) << pool.status().ToString();
    pool_ = std::move(pool).value();
  }

  void TearDown() override {
    pool_.reset();
    for (const auto* listener : {&listener_, &other_listener_}) {
      for (const auto& session : listener->sessions()) {
        EXPECT_FALSE(session->overlapped()) << "two callbacks of " << session->peer << " overlapped";
        EXPECT_FALSE(session->called_after_close()) << "a callback of " << session->peer
                                                    << " came after OnClose";
        EXPECT_FALSE(session->called_after_forbid()) << "a callback of " << session->peer
                                                     << " came after its release";
      }
    }
  }

  // Listens on loopback-reachable "any" address, port 0, with `listener_`.
  LinkHandle Listen(ListenOptions options = {}) { return ListenWith(listener_, std::move(options)); }
  LinkHandle ListenWith(testing::RecordingListener& listener, ListenOptions options) {
    auto link = pool_->StartListen(listener, options);
    EXPECT_TRUE(link.ok()) << link.status().ToString();
    return link.ok() ? *link : 0;
  }

  // Connects a peer to `link` and waits for the `index`-th session of `listener`.
  Linked Connect(LinkHandle link, const std::string& host = "127.0.0.1") {
    return ConnectWith(listener_, link, listener_.sessions().size(), host);
  }
  Linked ConnectWith(testing::RecordingListener& listener, LinkHandle link, std::size_t index,
                     const std::string& host = "127.0.0.1") {
    Linked linked;
    auto peer = testing::TestPeer::Connect(host, pool_->BoundPort(link));
    EXPECT_TRUE(peer.ok()) << peer.status().ToString();
    if (!peer.ok()) return linked;
    linked.peer = std::move(peer).value();
    linked.session = listener.WaitForSession(index);
    EXPECT_NE(linked.session, nullptr) << "no session for the connection";
    return linked;
  }

  // Destroyed in reverse: the pool goes before the listeners it calls. Hooks
  // capture pool_.get(): pool_ reads null while ~Pool runs.
  testing::RecordingListener listener_;
  testing::RecordingListener other_listener_;
  std::unique_ptr<Pool> pool_;
};

}  // namespace kex::sockpool
