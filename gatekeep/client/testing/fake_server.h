// FakeServer: a stand-in for the authentication server in tests. It listens
// on 127.0.0.1 at a port of the system's choice, takes one connection at a
// time, reads length-prefixed frames, deciphers them with the frame key, and
// hands each to a handler that says what to send back: frames (enciphered
// and length-prefixed), raw bytes, and whether to close the connection.
//
// Thread-safety: the handler runs on the server's own thread; everything
// else may be called from any thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "common/cipher/cipher_keys.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"

namespace kex::gatekeep::client::testing {

using Bytes = std::vector<uint8_t>;

// The bytes of a plain frame record.
template <class Frame>
Bytes BytesOf(const Frame& frame) {
  Bytes b(sizeof frame);
  std::memcpy(b.data(), &frame, sizeof frame);
  return b;
}

// A record read from the start of `bytes` (zero-filled when they are short).
template <class Frame>
Frame FrameOf(std::span<const uint8_t> bytes) {
  Frame f;
  std::memset(&f, 0, sizeof f);
  std::memcpy(&f, bytes.data(), std::min(sizeof f, bytes.size()));
  return f;
}

// What the fake server's answers carry.
inline constexpr int32_t kFakeLinkHandle = 0x1111;
inline constexpr int32_t kFakeConnHandle = 0x2222;
inline constexpr int32_t kFakeDvrId = 42;
inline constexpr uint16_t kFakeKeepAliveTicks = 6;

// The answer to a login `request`: `code` in `application`, `result`, the
// DVR identifier and handles above, the server version and keep-alive
// allowance in time2.
protocol::PassData LoginAnswer(const protocol::PassData& request, int32_t code, int16_t result = protocol::kLoginPlain);
// The server's default reply: the request with `result` and the handles.
protocol::PassData DefaultAnswer(const protocol::PassData& request, int16_t result);

class FakeServer {
 public:
  struct Reply {
    std::vector<Bytes> frames;  // plain; enciphered and prefixed with their length
    Bytes raw;                  // written after the frames, as it is
    bool close = false;         // close the connection afterwards
  };
  // A reply of `frames` alone.
  static Reply Send(std::vector<Bytes> frames) {
    Reply reply;
    reply.frames = std::move(frames);
    return reply;
  }
  // Sees every frame received (deciphered when its size is a multiple of 16).
  using Handler = std::function<Reply(std::span<const uint8_t> frame)>;

  // With `concurrent`, every connection is served on a thread of its own and
  // the handler must be safe to call from several threads at once;
  // otherwise connections are served one after the other.
  explicit FakeServer(Handler handler, CipherKeys keys = CipherKeys(), bool concurrent = false);
  ~FakeServer();
  FakeServer(const FakeServer&) = delete;
  FakeServer& operator=(const FakeServer&) = delete;

  uint16_t port() const { return port_; }
  // Every frame received so far, deciphered, in order.
  std::vector<Bytes> received() const;
  int connections() const { return connections_.load(); }

 private:
  void Run();
  void Serve(int fd);

  Handler handler_;
  protocol::FrameCipher cipher_;
  bool concurrent_ = false;
  std::vector<std::thread> workers_;  // concurrent: one per connection
  int listen_fd_ = -1;
  uint16_t port_ = 0;
  std::atomic<bool> stop_{false};
  std::atomic<int> connections_{0};
  mutable std::mutex mu_;
  std::vector<Bytes> received_;  // GUARDED_BY(mu_)
  std::thread thread_;
};

}  // namespace kex::gatekeep::client::testing
