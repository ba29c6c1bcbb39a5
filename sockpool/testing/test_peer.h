// TestPeer: a blocking TCP client that speaks the pool's framing, for tests on
// loopback. Every wait is bounded by a time-out that only ends a test that
// would otherwise hang; no test measures time with it.
//
// Thread-safety: one thread at a time per peer.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kex::sockpool::testing {

inline constexpr std::chrono::milliseconds kPeerWait{10000};

// A frame of `length` bytes whose bytes are `seed`, `seed + 1`, ... (mod 256).
std::vector<uint8_t> PatternFrame(std::size_t length, uint8_t seed);
// `frame` with its 4-byte little-endian length in front, as it travels.
std::vector<uint8_t> Framed(std::span<const uint8_t> frame);

class TestPeer {
 public:
  // Connects to `host` (an IP literal such as "127.0.0.1" or "::1") and `port`.
  static Result<std::unique_ptr<TestPeer>> Connect(const std::string& host, uint16_t port);
  ~TestPeer();
  TestPeer(const TestPeer&) = delete;
  TestPeer& operator=(const TestPeer&) = delete;

  uint16_t local_port() const;
  // Writes raw bytes, in one write call.
  Status Write(std::span<const uint8_t> bytes);
  // Writes `frame` with its length prefix.
  Status WriteFrame(std::span<const uint8_t> frame);
  // Reads one frame (the prefix announces its length). kIoError when the
  // connection closed, kTimedOut after `wait`.
  Result<std::vector<uint8_t>> ReadFrame(std::chrono::milliseconds wait = kPeerWait);
  // Reads and throws away until the server closes the connection (end of
  // stream or reset): true. False when it is still open after `wait`.
  bool WaitClosed(std::chrono::milliseconds wait = kPeerWait);
  // Closes with a reset (SO_LINGER 0) instead of an orderly close.
  void Reset();
  void Close();

 private:
  struct Impl;
  explicit TestPeer(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kex::sockpool::testing
