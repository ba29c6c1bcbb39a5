// One connection on loopback: frames both ways, the framing's failures, the
// send queue, and the three ways a connection ends (peer, Disconnect,
// CloseHandle).
#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <thread>

#include "sockpool/pool_test_fixture.h"

namespace kex::sockpool {
namespace {

using namespace std::chrono_literals;
using testing::Framed;
using testing::PatternFrame;
using testing::RecordingSession;

// Drives one pool listener over loopback and checks what a RecordingSession records: each test
// Listen()s, Connect()s a peer socket, writes or reads frames on the peer side, and compares the
// session's events and the pool's connection counts. Hooks set on the fixture's listeners run
// inside the session's OnReceive, on the connection's strand. Prefix builds a raw 4-byte length
// prefix, low byte first, so tests can send lengths AsyncSend would refuse. For example,
// Prefix(511) gives {0xFF, 0x01, 0, 0}. Concat joins byte vectors in order to make streams of
// several frames.
std::vector<uint8_t> Prefix(uint32_t length) {
  return {static_cast<uint8_t>(length), static_cast<uint8_t>(length >> 8),
          static_cast<uint8_t>(length >> 16), static_cast<uint8_t>(length >> 24)};
}

std::vector<uint8_t> Concat(std::initializer_list<std::vector<uint8_t>> parts) {
  std::vector<uint8_t> out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

class SockpoolConnectionTest : public PoolTest {
 protected:
  // Sessions answer every frame with the same frame; the send id is the
  // frame's first byte.
  void EchoFrames(testing::RecordingListener& listener) {
    // AsyncSend from inside OnReceive only takes the connection's send-queue mutex, not its
    // callback slot, so the echo does not block on the call it runs in. FramesTravelBothWays
    // expects ids 1, 2 and 3 for seeds 1, 2 and 3.
    listener.receive_hook = [pool = pool_.get()](RecordingSession& s, std::span<const uint8_t> frame) {
      EXPECT_EQ(pool->AsyncSend(s.link, s.conn, frame, frame[0]), SendResult::kAccepted);
    };
  }
  void EchoFrames() { EchoFrames(listener_); }
  // The peer's frame comes back.
  static void ExpectEcho(Linked& linked, uint8_t seed) {
    // Needs an echo hook on the connection's listener; otherwise ReadFrame waits for a reply that
    // never comes.
    const auto frame = PatternFrame(512, seed);
    ASSERT_TRUE(linked.peer->WriteFrame(frame).ok());
    auto echoed = linked.peer->ReadFrame();
    ASSERT_TRUE(echoed.ok()) << echoed.status().ToString();
    EXPECT_EQ(*echoed, frame);
  }
  static std::vector<Kind> Kinds(const RecordingSession& session) {
    std::vector<Kind> kinds;
    for (const auto& e : session.events()) kinds.push_back(e.kind);
    return kinds;
  }
};

TEST_F(SockpoolConnectionTest, FramesTravelBothWays) {
  EchoFrames();
  const LinkHandle link = Listen();
  Linked a = Connect(link);
  ASSERT_TRUE(a.session);
  EXPECT_NE(link, 0u);
  EXPECT_NE(a.session->conn, 0u);
  EXPECT_EQ(a.session->link, link);

  // Every length here is a multiple of 512; AsyncSendRefusesWhatItCannotSend shows 0, 100 and 4096
  // being refused.
  const struct {
    std::size_t length;
    uint8_t seed;
  } cases[] = {{512, 1}, {1024, 2}, {2048, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.length);
    const auto frame = PatternFrame(c.length, c.seed);
    ASSERT_TRUE(a.peer->WriteFrame(frame).ok());
    auto echoed = a.peer->ReadFrame();
    ASSERT_TRUE(echoed.ok()) << echoed.status().ToString();
    EXPECT_EQ(*echoed, frame);
  }
  // OnSendComplete fires only after the socket write finishes, which can be after the peer has
  // read the echo, so the test waits instead of counting at once.
  ASSERT_TRUE(a.session->WaitForCount(Kind::kSendComplete, 3));
  std::vector<uint64_t> ids;
  for (const auto& e : a.session->events()) {
    if (e.kind != Kind::kSendComplete) continue;
    EXPECT_TRUE(e.ok);
    ids.push_back(e.send_id);
  }
  EXPECT_EQ(ids, (std::vector<uint64_t>{1, 2, 3}));
  EXPECT_EQ(a.session->frames().size(), 3u);
}

TEST_F(SockpoolConnectionTest, FramesArriveWholeHoweverTheStreamIsCut) {
  const std::vector<std::vector<uint8_t>> frames = {PatternFrame(512, 10), PatternFrame(2048, 20),
                                                    PatternFrame(1024, 30), PatternFrame(512, 40)};
  std::vector<uint8_t> stream;
  for (const auto& f : frames) stream = Concat({stream, Framed(f)});

  const struct {
    const char* name;
    std::size_t piece;
  } cases[] = {{"every frame in one write", stream.size()},
               {"byte by byte", 1},
               {"pieces across frame borders", 700},
               {"prefixes split", 3}};
  // Each case gets a fresh connection, because a case's stream would otherwise continue the one
  // before it.
  const LinkHandle link = Listen();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    // A piece of 3 splits the length prefixes, and a piece of 700 ends inside the second frame.
    // Each write must still yield whole frames, in order.
    for (std::size_t at = 0; at < stream.size(); at += c.piece) {
      const std::size_t n = std::min(c.piece, stream.size() - at);
      ASSERT_TRUE(a.peer->Write(std::span(stream).subspan(at, n)).ok());
    }
    ASSERT_TRUE(a.session->WaitForCount(Kind::kReceive, frames.size()));
    EXPECT_EQ(a.session->frames(), frames);
  }
}

// With a 200 ms frame_timeout, the first idle write leaves a half frame for only 20 ms. That
// starts the deadline without reaching it.
TEST_F(SockpoolConnectionTest, BadLengthOrStalledFrameIsReportedAndShut) {
  ListenOptions options;
  options.frame_timeout = 200ms;
  EchoFrames();
  const LinkHandle link = Listen(options);

  // A connection that finished its frame is not stalled, however long it idles.
  // Its frame comes in two writes, so the pool also sees it half-done first.
  Linked idle = Connect(link);
  ASSERT_TRUE(idle.session);
  const auto first = Framed(PatternFrame(512, 1));
  ASSERT_TRUE(idle.peer->Write(std::span(first).first(300)).ok());
  std::this_thread::sleep_for(20ms);
  ASSERT_TRUE(idle.peer->Write(std::span(first).subspan(300)).ok());
  auto echoed = idle.peer->ReadFrame();
  ASSERT_TRUE(echoed.ok()) << echoed.status().ToString();

  const auto good = Framed(PatternFrame(512, 7));
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    std::size_t frames_before;
    std::size_t reported;  // the length OnReceive(nullptr, ...) gets
  } cases[] = {
      {"length 0", Prefix(0), 0, 0},
      {"length 511", Prefix(511), 0, 511},
      {"length 4096 after a good frame", Concat({good, Prefix(4096)}), 1, 4096},
      {"length 0xFFFFFFFF", Prefix(0xFFFFFFFF), 0, 0xFFFFFFFF},
      {"body stalls half-way", Concat({Prefix(1024), std::vector<uint8_t>(100, 5)}), 0, 0},
      {"prefix stalls", {0, 2}, 0, 0},
      {"stall after a good frame", Concat({good, Prefix(2048), {1, 2}}), 1, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the echo, a good frame adds no SendComplete events to the kinds checked below.
    listener_.receive_hook = nullptr;
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    ASSERT_TRUE(a.peer->Write(c.bytes).ok());
    ASSERT_TRUE(a.session->WaitForCount(Kind::kClose, 1));
    std::vector<Kind> expected(c.frames_before, Kind::kReceive);
    expected.push_back(Kind::kBadFrame);
    expected.push_back(Kind::kClose);
    EXPECT_EQ(Kinds(*a.session), expected);
    // Stalls report length 0, the same as a bad length 0, because OnTimer calls OnReceive(nullptr,
    // 0).
    EXPECT_EQ(a.session->events()[c.frames_before].length, c.reported);
    EXPECT_TRUE(a.peer->WaitClosed());
  }
  // All seven cases were closed, so only the idle connection is left.
  EXPECT_EQ(pool_->connection_count(link), 1u);
  ExpectEcho(idle, 2);
  EXPECT_EQ(idle.session->count(Kind::kClose), 0u);
}

TEST_F(SockpoolConnectionTest, PeerCloseAndPeerReset) {
  const LinkHandle link = Listen();
  const struct {
    const char* name;
    bool reset;
    std::vector<Kind> expected;
  } cases[] = {
      {"orderly close", false, {Kind::kClose}},
      {"reset", true, {Kind::kError, Kind::kClose}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    // A reset arrives as a socket error, so OnError(ECONNRESET) comes before OnClose. An orderly
    // close reads as end of stream and reports no error.
    if (c.reset) {
      a.peer->Reset();
    } else {
      a.peer->Close();
    }
    ASSERT_TRUE(a.session->WaitForCount(Kind::kClose, 1));
    EXPECT_EQ(Kinds(*a.session), c.expected);
    if (c.reset) {
      EXPECT_EQ(a.session->events()[0].code, ECONNRESET);
    }
    // The pool drops its reference to the session when the connection finishes. After that the
    // connection handle is forgotten, so AsyncSend fails.
    EXPECT_TRUE(WaitUntil([&] { return !PoolHolds(a.session); }));
    EXPECT_EQ(pool_->AsyncSend(link, a.session->conn, PatternFrame(512, 0), 9), SendResult::kFailed);
  }
  EXPECT_EQ(pool_->connection_count(link), 0u);
}

TEST_F(SockpoolConnectionTest, DisconnectSendsWhatWasQueuedThenCloses) {
  const LinkHandle link = Listen();
  // With nothing queued, Disconnect closes at once. With 3 frames queued, the connection drains
  // them first, for at most frame_timeout, before closing.
  for (const int queued : {0, 3}) {
    SCOPED_TRACE(queued);
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    for (int i = 1; i <= queued; ++i) {
      ASSERT_EQ(pool_->AsyncSend(link, a.session->conn, PatternFrame(2048, i), i),
                SendResult::kAccepted);
    }
    // RequestClose sets the closing flag before it returns, so the very next AsyncSend is refused
    // even though the close itself runs later on the strand.
    pool_->Disconnect(link, a.session->conn);
    EXPECT_EQ(pool_->AsyncSend(link, a.session->conn, PatternFrame(512, 0), 99), SendResult::kFailed);

    for (int i = 1; i <= queued; ++i) {
      auto frame = a.peer->ReadFrame();
      ASSERT_TRUE(frame.ok()) << frame.status().ToString();
      EXPECT_EQ(*frame, PatternFrame(2048, i));
    }
    EXPECT_TRUE(a.peer->WaitClosed());
    ASSERT_TRUE(a.session->WaitForCount(Kind::kClose, 1));
    std::vector<Kind> expected(queued, Kind::kSendComplete);
    expected.push_back(Kind::kClose);
    EXPECT_EQ(Kinds(*a.session), expected);
    for (const auto& e : a.session->events()) {
      if (e.kind == Kind::kSendComplete) {
        EXPECT_TRUE(e.ok);
      }
    }
    // The handle was forgotten when the connection finished, so this call finds nothing to close.
    pool_->Disconnect(link, a.session->conn);  // gone already: nothing happens
    EXPECT_EQ(pool_->connection_count(link), 0u);
  }
}

TEST_F(SockpoolConnectionTest, NoCallbackAfterCloseHandle) {
  const struct {
    const char* name;
    bool from_inside;  // CloseHandle from the session's own OnReceive
  } cases[] = {{"from another thread", false}, {"from inside OnReceive", true}};
  const LinkHandle link = Listen();
  std::atomic<bool> from_inside{false};
  std::atomic<int> receive_calls{0};
  std::atomic<bool> first_call_done{false};
  // Captures the atomics by reference; the test changes from_inside between cases while this one
  // hook stays installed.
  listener_.receive_hook = [&, pool = pool_.get()](RecordingSession& s, std::span<const uint8_t>) {
    if (from_inside) {
      // Closing from inside the running call only marks the slot to drop the session on Leave. The
      // delivery loop sees slot_.closed() and stops, so exactly one frame is delivered.
      pool->CloseHandle(s.link, s.conn);
      s.Forbid();
    } else if (receive_calls++ == 0) {
      // Keep the first call running while the test thread calls CloseHandle.
      std::this_thread::sleep_for(50ms);
      first_call_done = true;
    }
  };
  const auto burst = Concat({Framed(PatternFrame(512, 1)), Framed(PatternFrame(1024, 2)),
                             Framed(PatternFrame(2048, 3))});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    from_inside = c.from_inside;
    Linked a = Connect(link);
    ASSERT_TRUE(a.session);
    const ConnHandle conn = a.session->conn;
    // Frames in flight both ways when the handle goes.
    for (int i = 0; i < 8; ++i) {
      ASSERT_EQ(pool_->AsyncSend(link, conn, PatternFrame(2048, i), i), SendResult::kAccepted);
    }
    ASSERT_TRUE(a.peer->Write(burst).ok());
    if (c.from_inside) {
      ASSERT_TRUE(WaitUntil([&] { return !PoolHolds(a.session); }));
      EXPECT_EQ(a.session->frames().size(), 1u);
    } else {
      ASSERT_TRUE(WaitUntil([&] { return receive_calls > 0; }));
      pool_->CloseHandle(link, conn);
      EXPECT_TRUE(first_call_done) << "CloseHandle returned while a callback ran";
      a.session->Forbid();
      EXPECT_FALSE(PoolHolds(a.session));
      // After the first call, DeliverFrames sees the slot closed and leaves its loop, so the other
      // two frames of the burst are never delivered.
      EXPECT_EQ(receive_calls, 1);
    }
    EXPECT_EQ(pool_->AsyncSend(link, conn, PatternFrame(512, 0), 99), SendResult::kFailed);
    (void)a.peer->Write(burst);  // more data after the release is not delivered
    EXPECT_TRUE(a.peer->WaitClosed());
    // Finish's Enter on the closed slot returns nullptr, so neither OnClose nor any failed
    // completion reaches a released session.
    EXPECT_EQ(a.session->count(Kind::kClose), 0u);
    EXPECT_TRUE(WaitUntil([&] { return pool_->connection_count(link) == 0; }));
  }
}

TEST_F(SockpoolConnectionTest, PeerThatDoesNotReadIsDroppedAndThePoolStaysHealthy) {
  ListenOptions options;
  // At 64 KiB the queue limit is soon reached once the kernel's buffers are full, because the peer
  // never reads. The 100000 bound only keeps the loop finite.
  options.send_queue_limit = 64 * 1024;
  EchoFrames();
  const LinkHandle link = Listen(options);
  Linked slow = Connect(link);
  Linked healthy = Connect(link);
  ASSERT_TRUE(slow.session && healthy.session);

  const auto frame = PatternFrame(2048, 0);
  uint64_t accepted = 0;
  SendResult result = SendResult::kAccepted;
  // The kernel's buffers take a few megabytes before the queue starts to grow.
  while (accepted < 100000) {
    result = pool_->AsyncSend(link, slow.session->conn, frame, accepted);
    if (result != SendResult::kAccepted) break;
    ++accepted;
  }
  // Going over the limit sets the closing flag, so this send and every later one fail at once. A
  // posted Close(kOverflow, ENOBUFS) then finishes the connection.
  ASSERT_EQ(result, SendResult::kFailed);
  EXPECT_EQ(pool_->AsyncSend(link, slow.session->conn, frame, 0), SendResult::kFailed);

  ASSERT_TRUE(slow.session->WaitForCount(Kind::kClose, 1));
  const auto events = slow.session->events();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events.back().kind, Kind::kClose);
  std::map<uint64_t, int> completions;
  int errors = 0;
  for (const auto& e : events) {
    if (e.kind == Kind::kSendComplete) ++completions[e.send_id];
    if (e.kind == Kind::kError) {
      ++errors;
      EXPECT_EQ(e.code, ENOBUFS);
    }
  }
  EXPECT_EQ(errors, 1);
  // Frames already written complete with true. Frames cut off or still queued at Finish complete
  // with false, so each id appears once either way.
  EXPECT_EQ(completions.size(), accepted);  // every accepted frame is answered once
  for (const auto& [id, n] : completions) EXPECT_EQ(n, 1) << id;
  EXPECT_TRUE(slow.peer->WaitClosed());

  // The overflow closed only the slow connection; the healthy one still echoes.
  ExpectEcho(healthy, 5);
  EXPECT_EQ(pool_->connection_count(link), 1u);
}

TEST_F(SockpoolConnectionTest, SendsFromManyThreadsKeepTheirOrder) {
  ListenOptions options;
  // The limit holds all 1000 frames at once, so no send can overflow while the peer is still
  // reading.
  options.send_queue_limit = 8 * 1024 * 1024;
  const LinkHandle link = Listen(options);
  Linked a = Connect(link);
  ASSERT_TRUE(a.session);
  constexpr int kThreads = 4;
  constexpr int kFrames = 250;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < kFrames; ++i) {
        std::vector<uint8_t> frame(512);
        // Byte 0 names the sending thread, and bytes 1 and 2 hold the frame's index, low byte
        // first.
        frame[0] = static_cast<uint8_t>(t);
        frame[1] = static_cast<uint8_t>(i);
        frame[2] = static_cast<uint8_t>(i >> 8);
        EXPECT_EQ(pool_->AsyncSend(link, a.session->conn, frame, t * 1000 + i),
                  SendResult::kAccepted);
      }
    });
  }
  int next[kThreads] = {};
  for (int n = 0; n < kThreads * kFrames; ++n) {
    auto frame = a.peer->ReadFrame();
    ASSERT_TRUE(frame.ok()) << frame.status().ToString();
    ASSERT_EQ(frame->size(), 512u);
    const int t = (*frame)[0];
    ASSERT_LT(t, kThreads);
    // Frames from different threads may interleave in any order. Each thread's own frames keep
    // their order, because Queue appends under the mutex in call order.
    EXPECT_EQ((*frame)[1] | (*frame)[2] << 8, next[t]++) << "thread " << t;
  }
  for (auto& s : senders) s.join();
  ASSERT_TRUE(a.session->WaitForCount(Kind::kSendComplete, kThreads * kFrames));
  for (const auto& e : a.session->events()) {
    if (e.kind == Kind::kSendComplete) {
      EXPECT_TRUE(e.ok);
    }
  }
}

TEST_F(SockpoolConnectionTest, AsyncSendRefusesWhatItCannotSend) {
  EchoFrames(listener_);
  EchoFrames(other_listener_);
  const LinkHandle link = Listen();
  const LinkHandle other = ListenWith(other_listener_, {});
  Linked a = Connect(link);
  Linked b = ConnectWith(other_listener_, other, 0);
  ASSERT_TRUE(a.session && b.session);
  const ConnHandle conn = a.session->conn;

  const struct {
    const char* name;
    LinkHandle link;
    ConnHandle conn;
    std::size_t length;
  } cases[] = {
      {"link 0", 0, conn, 512},
      {"connection 0", link, 0, 512},
      {"unknown connection", link, 0xFFFFFFF0u, 512},
      {"connection of another listener", link, b.session->conn, 512},
      {"wrong listener", other, conn, 512},
      {"empty frame", link, conn, 0},
      {"length 100", link, conn, 100},
      {"length 4096", link, conn, 4096},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case must fail without touching any connection; the echoes below check that both still
    // work.
    EXPECT_EQ(pool_->AsyncSend(c.link, c.conn, PatternFrame(c.length, 0), 7), SendResult::kFailed);
  }
  ExpectEcho(a, 3);  // nothing of the above touched the connections
  ExpectEcho(b, 4);
  EXPECT_EQ(a.session->count(Kind::kClose) + b.session->count(Kind::kClose), 0u);
}

}  // namespace
}  // namespace kex::sockpool
