/*
 * Implements the blocking test client over asio: each call runs the peer's private io_context on
 * the calling thread until its one pending operation ends or its time is up, and a time-out
 * cancels that operation and drains it before returning. Free helpers build payloads and their
 * length-prefixed wire form, which ReadFrame decodes in reverse.
 */
#include "sockpool/testing/test_peer.h"

#include <algorithm>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>
#include <optional>

namespace kex::sockpool::testing {

std::vector<uint8_t> PatternFrame(std::size_t length, uint8_t seed) {
  std::vector<uint8_t> frame(length);
  // The byte wraps modulo 256: seed 250 at i = 10 gives 260, truncated to 4.
  for (std::size_t i = 0; i < length; ++i) frame[i] = static_cast<uint8_t>(seed + i);
  return frame;
}

std::vector<uint8_t> Framed(std::span<const uint8_t> frame) {
  const auto n = static_cast<uint32_t>(frame.size());
  std::vector<uint8_t> out(4 + frame.size());
  // Little-endian, lowest byte first: a 1024-byte frame gets the prefix 00 04 00 00.
  out[0] = static_cast<uint8_t>(n);
  out[1] = static_cast<uint8_t>(n >> 8);
  out[2] = static_cast<uint8_t>(n >> 16);
  out[3] = static_cast<uint8_t>(n >> 24);
  std::copy(frame.begin(), frame.end(), out.begin() + 4);
  return out;
}

struct TestPeer::Impl {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};

  // Reads exactly buffer.size() bytes within `wait`.
  std::error_code ReadExactly(std::span<uint8_t> buffer, std::chrono::milliseconds wait) {
    // The handler writes `result` and `buffer` through references, so RunFor must not return
    // before it has run; after a successful RunFor `result` is set.
    std::optional<std::error_code> result;
    asio::async_read(socket, asio::buffer(buffer.data(), buffer.size()),
                     [&](const std::error_code& ec, std::size_t) { result = ec; });
    // A time-out is reported as timed_out, not as the operation_aborted the cancelled handler saw.
    if (!RunFor(wait)) return std::make_error_code(std::errc::timed_out);
    return *result;
  }

  // Runs the pending operation for at most `wait`; false (and the operation
  // cancelled) when it did not finish in time.
  bool RunFor(std::chrono::milliseconds wait) {
    // restart clears the stopped state left by the previous run, without which run_for would
    // return at once.
    io.restart();
    io.run_for(wait);
    // Stopped means the context ran out of work, that is, the one pending handler has run.
    if (io.stopped()) return true;
    std::error_code ignored;
    socket.cancel(ignored);
    io.restart();
    // Cancelling makes the handler complete with operation_aborted; running to the end lets it
    // fire now, while the caller's locals it writes to still exist.
    io.run();
    return false;
  }
};

TestPeer::TestPeer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
TestPeer::~TestPeer() = default;

Result<std::unique_ptr<TestPeer>> TestPeer::Connect(const std::string& host, uint16_t port) {
  auto impl = std::make_unique<Impl>();
  std::error_code ec;
  const asio::ip::address address = asio::ip::make_address(host, ec);
  if (ec) return Status::InvalidArgument("not an IP address: " + host);
  impl->socket.connect(asio::ip::tcp::endpoint(address, port), ec);
  if (ec) return Status::IoError("connect to " + host + ": " + ec.message());
  // Small writes leave as written, so tests can split a frame over segments.
  impl->socket.set_option(asio::ip::tcp::no_delay(true), ec);
  return std::unique_ptr<TestPeer>(new TestPeer(std::move(impl)));
}

uint16_t TestPeer::local_port() const {
  std::error_code ec;
  // On error the default endpoint comes back, so a closed socket gives port 0.
  return impl_->socket.local_endpoint(ec).port();
}

Status TestPeer::Write(std::span<const uint8_t> bytes) {
  std::error_code ec;
  asio::write(impl_->socket, asio::buffer(bytes.data(), bytes.size()), ec);
  if (ec) return Status::IoError("write: " + ec.message());
  return Status::Ok();
}

Status TestPeer::WriteFrame(std::span<const uint8_t> frame) { return Write(Framed(frame)); }

Result<std::vector<uint8_t>> TestPeer::ReadFrame(std::chrono::milliseconds wait) {
  uint8_t prefix[4];
  std::error_code ec = impl_->ReadExactly(prefix, wait);
  if (ec == std::errc::timed_out) return Status::TimedOut("no frame arrived");
  if (ec) return Status::IoError("read: " + ec.message());
  const uint32_t length = static_cast<uint32_t>(prefix[0]) | static_cast<uint32_t>(prefix[1]) << 8 |
                          static_cast<uint32_t>(prefix[2]) << 16 |
                          static_cast<uint32_t>(prefix[3]) << 24;
  // Refuses a prefix above 1 MiB before allocating, so stray bytes read as a length cannot demand
  // a huge buffer.
  if (length > 1 << 20) return Status::Corruption("frame length " + std::to_string(length));
  std::vector<uint8_t> frame(length);
  ec = impl_->ReadExactly(frame, wait);
  if (ec == std::errc::timed_out) return Status::TimedOut("the frame stopped half-way");
  if (ec) return Status::IoError("read: " + ec.message());
  return frame;
}

bool TestPeer::WaitClosed(std::chrono::milliseconds wait) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<uint8_t> scratch(64 * 1024);
  for (;;) {
    // The remaining time is recomputed each round, so data that keeps arriving cannot stretch the
    // wait past the deadline.
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    std::optional<std::error_code> result;
    impl_->socket.async_read_some(asio::buffer(scratch),
                                  [&](const std::error_code& ec, std::size_t) { result = ec; });
    if (!impl_->RunFor(left)) return false;
    // Bytes that arrived are dropped and the loop reads again.
    if (*result) return true;  // end of stream or reset
  }
}

void TestPeer::Reset() {
  std::error_code ignored;
  // Linger on with time 0 makes close send a reset instead of a FIN.
  impl_->socket.set_option(asio::socket_base::linger(true, 0), ignored);
  impl_->socket.close(ignored);
}

void TestPeer::Close() {
  std::error_code ignored;
  impl_->socket.close(ignored);
}

}  // namespace kex::sockpool::testing
