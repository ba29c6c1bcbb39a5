// Listeners on loopback: addresses and peer texts, refusing, the connection
// limit, stopping and closing a listener, and tearing the pool down.
#include <gtest/gtest.h>

#include "sockpool/pool_test_fixture.h"

namespace kex::sockpool {
namespace {

using testing::PatternFrame;
using testing::RecordingListener;
using testing::RecordingSession;
using testing::TestPeer;

class SockpoolListenerTest : public PoolTest {};

// Tries to listen on ::1 in a throwaway one-thread pool; any error from StartListen is taken to
// mean there is no IPv6 loopback.
bool HasIpv6Loopback() {
  // The pool itself would fall back to IPv4; this asks the system directly.
  RecordingListener unused;
  auto pool = Pool::Create(1);
  if (!pool.ok()) return false;
  ListenOptions options;
  options.address = "::1";
  return (*pool)->StartListen(unused, options).ok();
}

TEST_F(SockpoolListenerTest, PeerTextsOfIpv4AndIpv6Peers) {
  // With no address, the pool binds dual-stack IPv6 where it can, so IPv4 and IPv6 peers reach the
  // same link.
  const LinkHandle link = Listen();  // any address: dual-stack
  const struct {
    const char* host;
    bool needs_ipv6;
  } cases[] = {{"127.0.0.1", false}, {"::1", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    if (c.needs_ipv6 && !HasIpv6Loopback()) {
      // The skip ends the whole test, but the IPv4 case has already run because it comes first.
      GTEST_SKIP() << "no IPv6 loopback on this machine";
    }
    Linked a = Connect(link, c.host);
    ASSERT_TRUE(a.session);
    // The expected peer text is the host, a colon and the peer's own port. An IPv4 peer must
    // appear in dotted form even though it arrived through a dual-stack socket.
    EXPECT_EQ(a.session->peer, std::string(c.host) + ":" + std::to_string(a.peer->local_port()));
  }
}

TEST_F(SockpoolListenerTest, ListensOnTheGivenAddressOnly) {
  ListenOptions options;
  options.address = "127.0.0.1";
  const LinkHandle link = Listen(options);
  ASSERT_NE(pool_->BoundPort(link), 0);
  Linked a = Connect(link);
  ASSERT_TRUE(a.session);
  EXPECT_EQ(a.session->peer.rfind("127.0.0.1:", 0), 0u) << a.session->peer;
  EXPECT_FALSE(TestPeer::Connect("::1", pool_->BoundPort(link)).ok());
}

TEST_F(SockpoolListenerTest, StartListenRefusesBadOptions) {
  ListenOptions taken;
  taken.address = "127.0.0.1";
  const LinkHandle first = Listen(taken);
  // Reusing a port that is already bound makes one case fail at bind, which Open() reports as
  // kIoError rather than kInvalidArgument.
  taken.port = pool_->BoundPort(first);

  const auto with = [](auto change) {
    ListenOptions o;
    change(o);
    return o;
  };
  // 2051 is one byte short of a 2048-byte frame plus its 4-byte prefix, which is the smallest
  // send_queue_limit StartListen accepts.
  const struct {
    const char* name;
    ListenOptions options;
    Status::Code code;
  } cases[] = {
      {"not an address", with([](ListenOptions& o) { o.address = "gatekeep.local"; }),
       Status::Code::kInvalidArgument},
      {"port in use", taken, Status::Code::kIoError},
      {"no connections", with([](ListenOptions& o) { o.max_connections = 0; }),
       Status::Code::kInvalidArgument},
      {"no frame time", with([](ListenOptions& o) { o.frame_timeout = std::chrono::milliseconds(0); }),
       Status::Code::kInvalidArgument},
      {"queue below one frame", with([](ListenOptions& o) { o.send_queue_limit = 2051; }),
       Status::Code::kInvalidArgument},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto link = pool_->StartListen(listener_, c.options);
    ASSERT_FALSE(link.ok());
    EXPECT_EQ(link.status().code(), c.code) << link.status().ToString();
  }
  EXPECT_EQ(Pool::Create(0).status().code(), Status::Code::kInvalidArgument);
}

TEST_F(SockpoolListenerTest, RefusedConnectionIsClosed) {
  listener_.refuse = true;
  const LinkHandle link = Listen();
  auto peer = TestPeer::Connect("127.0.0.1", pool_->BoundPort(link));
  ASSERT_TRUE(peer.ok());
  // The offer is counted, yet the peer's connection is closed and the link holds no connection.
  ASSERT_TRUE(listener_.WaitForOffers(1));
  EXPECT_TRUE((*peer)->WaitClosed());
  EXPECT_EQ(pool_->connection_count(link), 0u);
}

TEST_F(SockpoolListenerTest, WorkDoneInsideOnNewConnect) {
  const struct {
    const char* name;
    bool greet;       // AsyncSend of one frame
    bool disconnect;  // then Disconnect
    bool release;     // then CloseHandle
    std::vector<RecordingSession::Kind> expected;
  } cases[] = {
      {"greeting", true, false, false, {RecordingSession::Kind::kSendComplete}},
      {"greeting then disconnect", true, true, false,
       {RecordingSession::Kind::kSendComplete, RecordingSession::Kind::kClose}},
      {"disconnect", false, true, false, {RecordingSession::Kind::kClose}},
      {"close handle", true, false, true, {}},
  };
  const LinkHandle link = Listen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The hook runs inside OnNewConnect, after Register() but before Start(). These calls
    // therefore act on a connection that has a handle but is not yet running.
    listener_.connect_hook = [&c, pool = pool_.get()](LinkHandle l, ConnHandle conn) {
      if (c.greet) {
        EXPECT_EQ(pool->AsyncSend(l, conn, PatternFrame(1024, 6), 6), SendResult::kAccepted);
      }
      if (c.disconnect) pool->Disconnect(l, conn);
      // After CloseHandle, the pool forgets the handle and releases the callbacks, so the session
      // records no events at all, not even kSendComplete.
      if (c.release) pool->CloseHandle(l, conn);
    };
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    if (c.greet && !c.release) {
      auto frame = a.peer->ReadFrame();
      ASSERT_TRUE(frame.ok()) << frame.status().ToString();
      EXPECT_EQ(*frame, PatternFrame(1024, 6));
    }
    if (c.disconnect || c.release) {
      EXPECT_TRUE(a.peer->WaitClosed());
      EXPECT_TRUE(WaitUntil([&] { return pool_->connection_count(link) == 0; }));
    }
    if (!c.expected.empty()) {
      // Waiting for the last expected event before comparing ensures a late kClose is not missed.
      ASSERT_TRUE(a.session->WaitForCount(c.expected.back(), 1));
    }
    std::vector<RecordingSession::Kind> kinds;
    for (const auto& e : a.session->events()) kinds.push_back(e.kind);
    EXPECT_EQ(kinds, c.expected);
    a.peer->Close();
    // Each case must leave the link empty, so the next case starts with no connections.
    EXPECT_TRUE(WaitUntil([&] { return pool_->connection_count(link) == 0; }));
  }
}

TEST_F(SockpoolListenerTest, ConnectionsBeyondTheLimitAreClosedAtAccept) {
  ListenOptions options;
  options.max_connections = 2;
  const LinkHandle link = Listen(options);
  Linked a = Connect(link);
  Linked b = Connect(link);
  ASSERT_TRUE(a.session && b.session);
  EXPECT_NE(a.session->conn, b.session->conn);
  EXPECT_EQ(pool_->connection_count(link), 2u);

  // The TCP accept still succeeds, but Admit() closes the socket because count() is already 2, so
  // no third offer is made.
  auto third = TestPeer::Connect("127.0.0.1", pool_->BoundPort(link));
  ASSERT_TRUE(third.ok());
  EXPECT_TRUE((*third)->WaitClosed());
  EXPECT_EQ(listener_.offers(), 2u);

  // A place frees up when a connection closes.
  a.peer->Close();
  ASSERT_TRUE(a.session->WaitForCount(RecordingSession::Kind::kClose, 1));
  Linked c = Connect(link);
  ASSERT_TRUE(c.session);
  // Handles count upward in Register(), so the new connection gets a fresh number.
  EXPECT_NE(c.session->conn, a.session->conn);  // handles are not reused
  EXPECT_EQ(pool_->connection_count(link), 2u);
}

TEST_F(SockpoolListenerTest, StopListenKeepsExistingConnectionsCloseListenEndsThem) {
  // Every received frame is echoed back, which shows the existing connection keeps working after
  // StopListen.
  listener_.receive_hook = [pool = pool_.get()](RecordingSession& s, std::span<const uint8_t> frame) {
    pool->AsyncSend(s.link, s.conn, frame, 1);
  };
  const LinkHandle link = Listen();
  const uint16_t port = pool_->BoundPort(link);
  Linked a = Connect(link);
  ASSERT_TRUE(a.session);

  pool_->StopListen(link);
  // The listening socket is gone: the connect fails, or the connection ends
  // without a session.
  auto late = TestPeer::Connect("127.0.0.1", port);
  if (late.ok()) {
    EXPECT_TRUE((*late)->WaitClosed());
  }
  EXPECT_EQ(listener_.offers(), 1u);
  // StopListen leaves the listener in the pool's table, so its port stays readable; only
  // CloseListen removes it.
  EXPECT_EQ(pool_->BoundPort(link), port);
  ASSERT_TRUE(a.peer->WriteFrame(PatternFrame(512, 8)).ok());
  auto echoed = a.peer->ReadFrame();
  ASSERT_TRUE(echoed.ok()) << echoed.status().ToString();
  EXPECT_EQ(*echoed, PatternFrame(512, 8));

  pool_->CloseListen(link);
  ASSERT_TRUE(a.session->WaitForCount(RecordingSession::Kind::kClose, 1));
  EXPECT_TRUE(a.peer->WaitClosed());
  // The link is now unknown, so BoundPort and connection_count fall back to 0 and AsyncSend fails.
  EXPECT_EQ(pool_->BoundPort(link), 0);
  EXPECT_EQ(pool_->connection_count(link), 0u);
  EXPECT_EQ(pool_->AsyncSend(link, a.session->conn, PatternFrame(512, 0), 2), SendResult::kFailed);
  pool_->CloseListen(link);  // unknown now: nothing happens
  pool_->StopListen(link);
}

TEST_F(SockpoolListenerTest, DestroyingThePoolWithLiveConnectionsIsClean) {
  listener_.receive_hook = [pool = pool_.get()](RecordingSession& s, std::span<const uint8_t> frame) {
    pool->AsyncSend(s.link, s.conn, frame, 1);
  };
  const LinkHandle link = Listen();
  std::vector<Linked> linked;
  for (int i = 0; i < 3; ++i) {
    linked.push_back(Connect(link));
    ASSERT_TRUE(linked.back().session);
  }
  // Data in flight both ways.
  for (auto& l : linked) {
    for (int i = 0; i < 4; ++i) {
      ASSERT_TRUE(l.peer->WriteFrame(PatternFrame(2048, i)).ok());
      // The pool sends while the peer's frames are being echoed, so pool_.reset() meets
      // connections busy in both directions.
      pool_->AsyncSend(link, l.session->conn, PatternFrame(2048, i), i);
    }
  }
  pool_.reset();
  for (auto& l : linked) {
    l.session->Forbid();  // TearDown would see a callback after this
    EXPECT_FALSE(PoolHolds(l.session));
    EXPECT_TRUE(l.peer->WaitClosed());
  }
}

}  // namespace
}  // namespace kex::sockpool
