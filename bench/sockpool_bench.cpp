// Frames through the pool on loopback: a session that echoes every frame, and
// blocking peers that send and read them back. Measure a Release build:
//   build/rel/sockpool/kex_bench_sockpool --benchmark_repetitions=5
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "sockpool/sockpool.h"
#include "sockpool/testing/recording_callbacks.h"
#include "sockpool/testing/test_peer.h"

namespace kex::sockpool {
namespace {

class EchoSession : public LinkCallback {
 public:
  EchoSession(Pool& pool, LinkHandle link, ConnHandle conn) : pool_(pool), link_(link), conn_(conn) {}
  void OnClose() override {}
  void OnReceive(const uint8_t* data, std::size_t length) override {
    if (data) pool_.AsyncSend(link_, conn_, std::span(data, length), 0);
  }
  void OnSendComplete(uint64_t, bool) override {}
  void OnError(int) override {}

 private:
  Pool& pool_;
  const LinkHandle link_;
  const ConnHandle conn_;
};

class EchoListener : public ListenCallback {
 public:
  Pool* pool = nullptr;
  std::shared_ptr<LinkCallback> OnNewConnect(LinkHandle link, ConnHandle conn,
                                             const std::string&) override {
    return std::make_shared<EchoSession>(*pool, link, conn);
  }
  void OnListenError(int) override {}
};

struct EchoServer {
  EchoServer() {
    pool = std::move(Pool::Create(2)).value();
    listener.pool = pool.get();
    ListenOptions options;
    options.address = "127.0.0.1";
    link = *pool->StartListen(listener, options);
  }
  std::unique_ptr<testing::TestPeer> Connect() {
    return std::move(testing::TestPeer::Connect("127.0.0.1", pool->BoundPort(link))).value();
  }
  EchoListener listener;
  std::unique_ptr<Pool> pool;
  LinkHandle link = 0;
};

// One frame in flight: the round trip of a request and its answer.
void BM_EchoRoundTrip(benchmark::State& state) {
  EchoServer server;
  auto peer = server.Connect();
  const auto frame = testing::PatternFrame(static_cast<std::size_t>(state.range(0)), 1);
  for (auto _ : state) {
    if (!peer->WriteFrame(frame).ok() || !peer->ReadFrame().ok()) state.SkipWithError("echo failed");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_EchoRoundTrip)->Arg(512)->Arg(2048)->UseRealTime();

// Many peers, each sending 32 frames in one write and reading the 32 answers:
// the frame rate the pool sustains.
void BM_PipelinedEcho(benchmark::State& state) {
  constexpr int kBatch = 32;
  EchoServer server;
  std::vector<std::unique_ptr<testing::TestPeer>> peers;
  for (int i = 0; i < state.range(0); ++i) peers.push_back(server.Connect());
  std::vector<uint8_t> batch;
  for (int i = 0; i < kBatch; ++i) {
    const auto framed = testing::Framed(testing::PatternFrame(512, static_cast<uint8_t>(i)));
    batch.insert(batch.end(), framed.begin(), framed.end());
  }
  for (auto _ : state) {
    for (auto& peer : peers) {
      if (!peer->Write(batch).ok()) state.SkipWithError("write failed");
    }
    for (auto& peer : peers) {
      for (int i = 0; i < kBatch; ++i) {
        if (!peer->ReadFrame().ok()) state.SkipWithError("read failed");
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch * state.range(0));
}
BENCHMARK(BM_PipelinedEcho)->Arg(1)->Arg(16)->UseRealTime();

}  // namespace
}  // namespace kex::sockpool

BENCHMARK_MAIN();
