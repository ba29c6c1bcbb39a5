/*
 * Opens one listening socket and runs a chain of accepts on it. AcceptNext() arms a single
 * async_accept into a socket made on a fresh strand. OnAccept() passes a good socket to Admit()
 * and arms the next accept. A failed accept is reported to the callback and retried after
 * kAcceptRetryDelay. Admit() applies max_connections, registers the connection and lets the
 * ListenCallback supply its session. Stop() ends the chain under mu_.
 */
#include "sockpool/listener.h"

#include <asio/ip/v6_only.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "sockpool/connection.h"
#include "sockpool/pool_core.h"

namespace kex::sockpool::internal {
namespace {

// After a failed accept (out of descriptors, say) the listener waits this long
// before it tries again, rather than spinning on the error.
constexpr std::chrono::milliseconds kAcceptRetryDelay{100};

}  // namespace

Listener::Listener(PoolCore& core, ListenCallback& callback, const ListenOptions& options)
    : core_(core),
      options_(options),
      slot_(&callback),
      acceptor_(core.io),
      retry_(core.io),
      next_strand_(asio::make_strand(core.io)),
      next_socket_(next_strand_) {}

Listener::~Listener() = default;

// Closing first lets the IPv4 fallback in Open() reuse the same acceptor. If any step fails, the
// acceptor is closed again so it is not left half set up.
std::error_code Listener::Bind(const asio::ip::tcp::endpoint& endpoint, bool dual_stack) {
  std::error_code ec;
  std::error_code ignored;
  acceptor_.close(ignored);
  acceptor_.open(endpoint.protocol(), ec);
  if (ec) return ec;
  acceptor_.set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec && dual_stack) acceptor_.set_option(asio::ip::v6_only(false), ec);
  if (!ec) acceptor_.bind(endpoint, ec);
  if (!ec) acceptor_.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) acceptor_.close(ignored);
  return ec;
}

Status Listener::Open() {
  std::lock_guard lock(mu_);
  std::error_code ec;
  if (options_.address.empty()) {
    // Dual-stack IPv6 takes IPv4 peers as mapped addresses; a system without
    // IPv6 gets IPv4 alone.
    ec = Bind(asio::ip::tcp::endpoint(asio::ip::tcp::v6(), options_.port), true);
    if (ec) ec = Bind(asio::ip::tcp::endpoint(asio::ip::tcp::v4(), options_.port), false);
  } else {
    const asio::ip::address address = asio::ip::make_address(options_.address, ec);
    if (ec) {
      return Status::InvalidArgument("listen address \"" + options_.address +
                                     "\" is not an IP address");
    }
    ec = Bind(asio::ip::tcp::endpoint(address, options_.port), false);
  }
  if (ec) {
    const std::string where = options_.address.empty() ? "any address" : options_.address;
    return Status::IoError("listen on " + where + " port " + std::to_string(options_.port) + ": " +
                           ec.message());
  }
  // The port is read back from the socket, so a requested port of 0 reports the port the system
  // chose.
  port_ = acceptor_.local_endpoint(ec).port();
  return Status::Ok();
}

void Listener::StartAccepting() { AcceptNext(); }

void Listener::AcceptNext() {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  // Each accept gets its own strand, so the accepted socket is already bound to the executor its
  // Connection will use.
  next_strand_ = asio::make_strand(core_.io);
  next_socket_ = asio::ip::tcp::socket(next_strand_);
  acceptor_.async_accept(next_socket_, [self = shared_from_this()](const std::error_code& ec) {
    self->OnAccept(ec);
  });
}

void Listener::OnAccept(const std::error_code& ec) {
  std::optional<asio::strand<asio::io_context::executor_type>> strand;
  std::optional<asio::ip::tcp::socket> socket;
  {
    std::lock_guard lock(mu_);
    // operation_aborted is what the pending accept receives when Stop() closes the acceptor. It is
    // dropped without a callback or a retry.
    if (stopped_ || ec == asio::error::operation_aborted) return;
    strand.emplace(next_strand_);
    socket.emplace(std::move(next_socket_));
  }
  if (ec) {
    if (ListenCallback* callback = slot_.Enter()) {
      callback->OnListenError(ec.value());
      slot_.Leave();
    }
    RetryLater();
    return;
  }
  Admit(std::move(*strand), std::move(*socket));
  AcceptNext();
}

void Listener::Admit(asio::strand<asio::io_context::executor_type> strand,
                     asio::ip::tcp::socket socket) {
  // This check comes before any handle exists, so a socket over the limit is never registered or
  // offered to the callback.
  if (count() >= options_.max_connections) return;  // `socket` closes on return
  auto conn = std::make_shared<Connection>(core_, shared_from_this(), std::move(strand),
                                           std::move(socket));
  std::string peer;
  if (!conn->Prepare(&peer)) {
    conn->Abandon();
    return;
  }
  // The count rises before registration. The !started path below calls Departed() to undo it.
  count_.fetch_add(1, std::memory_order_acq_rel);
  conn->Reserve();
  const ConnHandle handle = core_.Register(conn);
  bool started = false;
  // Register() returns 0 once the pool is stopping. In that case the callback is skipped and the
  // connection is dropped.
  ListenCallback* callback = handle != 0 ? slot_.Enter() : nullptr;
  if (callback) {
    std::shared_ptr<LinkCallback> session = callback->OnNewConnect(handle_, handle, peer);
    // Started before Leave(), so a StopListen/CloseListen that waited for
    // this call finds the connection running and closes it.
    started = conn->Start(std::move(session));
    slot_.Leave();
  } else {
    conn->Start(nullptr);  // ends the reservation
  }
  if (!started) {
    core_.ForgetHandle(*conn);
    Departed();
    conn->Abandon();
  }
}

void Listener::RetryLater() {
  std::lock_guard lock(mu_);
  if (stopped_) return;
  retry_.expires_after(kAcceptRetryDelay);
  retry_.async_wait([self = shared_from_this()](const std::error_code& ec) {
    // A timer cancelled by Stop() reports an error, so it does not restart the chain.
    if (!ec) self->AcceptNext();
  });
}

void Listener::Stop() {
  slot_.Close();
  std::lock_guard lock(mu_);
  // A second Stop() returns here, as when CloseListen follows StopListen or the pool destructor
  // runs after either.
  if (stopped_) return;
  stopped_ = true;
  std::error_code ignored;
  acceptor_.close(ignored);
  retry_.cancel();
}

}  // namespace kex::sockpool::internal
