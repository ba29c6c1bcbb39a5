/*
 * Carries length-prefixed frames over a TCP socket with Asio, one blocking call at a time, each
 * bounded by a deadline. Every operation starts an async call on the Impl's own io_context and
 * drives it with RunUntil, which cancels the socket at the deadline and still runs the handler, so
 * the locals it captures by reference are not written after the call returns. ReadFrame pulls
 * bytes in through Receive and cuts whole frames from the front of inbox, keeping any extra bytes
 * for the next call. A write timeout, a bad length, end of stream or a socket error shuts the
 * connection, after which WriteAll and Receive return kIoError, though frames already in inbox can
 * still be read; a receive timeout leaves it open.
 */
#include "gatekeep/client/frame_connection.h"

#include <asio.hpp>
#include <cstring>
#include <optional>

namespace kex::gatekeep::client {

// The Asio state of one connection; between calls, inbox can hold part of a frame or several
// frames.
struct FrameConnection::Impl {
  asio::io_context io;
  asio::ip::tcp::socket socket{io};
  std::vector<uint8_t> inbox;  // bytes received and not yet handed out
  // False until Connect succeeds, and again after Shut.
  bool open = false;

  // Runs the io_context until `done` or `deadline`; at the deadline cancels
  // what is pending and lets its handler run. True when `done` came first.
  bool RunUntil(const bool& done, Deadline deadline) {
    // Needed because a context that ran out of work in an earlier call stays stopped until
    // restarted.
    io.restart();
    // Runs one handler at a time, so the loop stops as soon as the operation's handler has set
    // done.
    while (!done && io.run_one_until(deadline) > 0) {
    }
    if (done) return true;
    asio::error_code ignored;
    // Cancelling makes the pending operation complete with operation_aborted; run() then runs its
    // handler, so the caller's stack variables are not touched after return.
    socket.cancel(ignored);
    io.restart();
    io.run();
    // done may still be true here when the operation completed just as it was cancelled.
    return done;
  }

  // Can be called repeatedly: the socket is shut down and closed only while it is open.
  void Shut() {
    asio::error_code ignored;
    if (socket.is_open()) {
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ignored);
      socket.close(ignored);
    }
    open = false;
  }
};

FrameConnection::FrameConnection(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FrameConnection::~FrameConnection() {
  if (impl_) impl_->Shut();
}

Result<std::unique_ptr<FrameConnection>> FrameConnection::Connect(const std::string& host, uint16_t port,
                                                                  std::chrono::milliseconds timeout) {
  auto impl = std::make_unique<Impl>();
  const Deadline deadline = std::chrono::steady_clock::now() + timeout;
  const std::string where = host + ":" + std::to_string(port);

  asio::ip::tcp::resolver resolver(impl->io);
  asio::error_code ec;
  // numeric_service: the port is given as a number, so no service-name lookup is made; this
  // resolve is synchronous and not bounded by the deadline.
  const auto endpoints = resolver.resolve(host, std::to_string(port), asio::ip::resolver_base::numeric_service, ec);
  if (ec) return Status::IoError("cannot resolve " + where + ": " + ec.message());

  bool done = false;
  asio::error_code connect_ec;
  asio::async_connect(impl->socket, endpoints, [&](const asio::error_code& e, const asio::ip::tcp::endpoint&) {
    connect_ec = e;
    done = true;
  });
  // A missed deadline and a cancelled connect are both reported as a timeout.
  if (!impl->RunUntil(done, deadline) || connect_ec == asio::error::operation_aborted) {
    impl->Shut();
    return Status::TimedOut("no connection to " + where + " within " + std::to_string(timeout.count()) + " ms");
  }
  if (connect_ec) {
    impl->Shut();
    return Status::IoError("cannot connect to " + where + ": " + connect_ec.message());
  }
  // no_delay sends each frame at once instead of holding small writes back; a failure to set it is
  // ignored.
  impl->socket.set_option(asio::ip::tcp::no_delay(true), ec);
  impl->open = true;
  return std::unique_ptr<FrameConnection>(new FrameConnection(std::move(impl)));
}

Status FrameConnection::WriteAll(std::span<const uint8_t> bytes, Deadline deadline) {
  if (!impl_->open) return Status::IoError("the connection is closed");
  bool done = false;
  asio::error_code ec;
  // async_write completes only when every byte has been written or an error occurs.
  asio::async_write(impl_->socket, asio::buffer(bytes.data(), bytes.size()),
                    [&](const asio::error_code& e, std::size_t) {
                      ec = e;
                      done = true;
                    });
  if (!impl_->RunUntil(done, deadline) || ec == asio::error::operation_aborted) {
    // Part of the frame may have gone: the stream is no longer in step.
    impl_->Shut();
    return Status::TimedOut("the frame could not be sent in time");
  }
  if (ec) {
    impl_->Shut();
    return Status::IoError("send failed: " + ec.message());
  }
  return Status::Ok();
}

Status FrameConnection::WriteFrame(std::span<const uint8_t> frame, Deadline deadline) {
  // Wire form: a 4-byte length, then the frame; a 5-byte frame goes as 9 bytes, 05 00 00 00
  // followed by the frame.
  std::vector<uint8_t> wire(4 + frame.size());
  const auto length = static_cast<uint32_t>(frame.size());
  std::memcpy(wire.data(), &length, 4);  // little-endian host (frames.h)
  std::memcpy(wire.data() + 4, frame.data(), frame.size());
  return WriteAll(wire, deadline);
}

Result<std::vector<uint8_t>> FrameConnection::ReadFrame(Deadline deadline) {
  auto& inbox = impl_->inbox;
  // Serves a whole frame from inbox when there is one, otherwise receives more; a frame split over
  // many reads is assembled across rounds.
  for (;;) {
    if (inbox.size() >= 4) {
      uint32_t length = 0;
      std::memcpy(&length, inbox.data(), 4);
      // A length over kMaxFrame puts the stream out of step, so the connection is shut and inbox
      // cleared, since its remaining bytes cannot be framed.
      if (length > kMaxFrame) {
        impl_->Shut();
        inbox.clear();
        return Status::Corruption("a frame length of " + std::to_string(length) + " bytes");
      }
      if (inbox.size() >= 4 + static_cast<std::size_t>(length)) {
        std::vector<uint8_t> frame(inbox.begin() + 4, inbox.begin() + 4 + length);
        // Only this frame and its prefix are removed; bytes of the next frame stay for the next
        // call.
        inbox.erase(inbox.begin(), inbox.begin() + 4 + length);
        return frame;
      }
    }
    // Every round uses the same deadline, so the whole frame has to arrive by it.
    KEX_RETURN_IF_ERROR(Receive(deadline));
  }
}

Status FrameConnection::AwaitBytes(std::size_t count, Deadline deadline) {
  while (impl_->inbox.size() < count) KEX_RETURN_IF_ERROR(Receive(deadline));
  return Status::Ok();
}

Status FrameConnection::Receive(Deadline deadline) {
  auto& inbox = impl_->inbox;
  if (!impl_->open) return Status::IoError("the connection is closed");
  // One read of at most 8192 bytes per call.
  std::array<uint8_t, 8192> buffer;
  bool done = false;
  std::size_t got = 0;
  asio::error_code ec;
  impl_->socket.async_read_some(asio::buffer(buffer), [&](const asio::error_code& e, std::size_t n) {
    ec = e;
    got = n;
    done = true;
  });
  impl_->RunUntil(done, deadline);
  // Appended before the status checks, so bytes that arrived together with an error or EOF are
  // kept.
  inbox.insert(inbox.end(), buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(got));
  if (ec == asio::error::operation_aborted || !done) {
    if (got > 0) return Status::Ok();  // raced with the deadline: use what came
    return Status::TimedOut("no whole frame arrived in time");
  }
  // At EOF the connection is shut, but bytes read with it still count as success; the next Receive
  // then fails as closed.
  if (ec == asio::error::eof) {
    impl_->Shut();
    if (got > 0) return Status::Ok();
    return Status::IoError("the server closed the connection");
  }
  if (ec) {
    impl_->Shut();
    return Status::IoError("receive failed: " + ec.message());
  }
  return Status::Ok();
}

bool FrameConnection::is_open() const { return impl_->open; }
void FrameConnection::Close() { impl_->Shut(); }

}  // namespace kex::gatekeep::client
