// FrameConnection: one TCP connection that carries length-prefixed frames
// (a 4-byte little-endian length, then that many bytes), with a deadline on
// every wait. It neither enciphers nor looks inside a frame.
//
// Thread-safety: one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "platform/status.h"

namespace kex::gatekeep::client {

class FrameConnection {
 public:
  using Deadline = std::chrono::steady_clock::time_point;
  // A declared frame length above this is taken as a broken stream.
  static constexpr uint32_t kMaxFrame = 64 * 1024;

  // Resolves `host` and connects to the first address that answers within
  // `timeout` (looking up a host name is not bounded by it). TimedOut when none does in time; IoError when the name does
  // not resolve or every address refuses.
  static Result<std::unique_ptr<FrameConnection>> Connect(const std::string& host, uint16_t port,
                                                          std::chrono::milliseconds timeout);
  ~FrameConnection();
  FrameConnection(const FrameConnection&) = delete;
  FrameConnection& operator=(const FrameConnection&) = delete;

  // Writes `bytes` as they are. TimedOut when they are not all written by
  // `deadline`; IoError when the connection is closed or breaks.
  Status WriteAll(std::span<const uint8_t> bytes, Deadline deadline);
  // Writes the length of `frame` and `frame`.
  Status WriteFrame(std::span<const uint8_t> frame, Deadline deadline);

  // The next whole frame, without its length. TimedOut when no whole frame
  // has arrived by `deadline` (what arrived of it is kept for the next call);
  // IoError when the peer closed the connection or it broke; Corruption when
  // a length exceeds kMaxFrame (the connection is closed then).
  Result<std::vector<uint8_t>> ReadFrame(Deadline deadline);
  // Waits until at least `count` bytes have arrived, without taking them
  // (ReadFrame hands them out later). TimedOut and IoError as ReadFrame.
  Status AwaitBytes(std::size_t count, Deadline deadline);

  bool is_open() const;
  void Close();

 private:
  struct Impl;
  explicit FrameConnection(std::unique_ptr<Impl> impl);
  // One read into the inbox.
  Status Receive(Deadline deadline);
  std::unique_ptr<Impl> impl_;
};

}  // namespace kex::gatekeep::client
