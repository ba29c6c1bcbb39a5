// Listener: one listening socket and its accept chain. It refuses
// connections beyond max_connections, asks the ListenCallback for a session,
// registers the connection under a new handle and starts it.
//
// Thread-safety: one accept is outstanding at a time, so OnAccept and the
// listen callbacks run one after another (on any pool thread). Stop(),
// handle(), port(), count() and Departed() are safe from any thread; the
// acceptor is guarded by mu_ because Stop() closes it from outside the chain.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "platform/status.h"
#include "sockpool/callback_slot.h"
#include "sockpool/sockpool.h"

namespace kex::sockpool::internal {

class Connection;

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(PoolCore& core, ListenCallback& callback, const ListenOptions& options);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  // Binds and listens. REQUIRES: called once, before StartAccepting().
  Status Open();
  // Set once, before StartAccepting().
  void set_handle(LinkHandle handle) { handle_ = handle; }
  void StartAccepting();
  // No more accepts; when it returns no listen callback runs or will start
  // (except the caller's own, which finishes).
  void Stop();

  LinkHandle handle() const { return handle_; }
  uint16_t port() const { return port_; }
  const ListenOptions& options() const { return options_; }
  std::size_t count() const { return count_.load(std::memory_order_acquire); }
  // One of this listener's connections has closed.
  void Departed() { count_.fetch_sub(1, std::memory_order_acq_rel); }

 private:
  std::error_code Bind(const asio::ip::tcp::endpoint& endpoint, bool dual_stack);
  void AcceptNext();
  void OnAccept(const std::error_code& ec);
  void Admit(asio::strand<asio::io_context::executor_type> strand, asio::ip::tcp::socket socket);
  void RetryLater();

  PoolCore& core_;
  const ListenOptions options_;
  LinkHandle handle_ = 0;
  uint16_t port_ = 0;
  CallbackSlot<ListenCallback*> slot_;
  std::atomic<std::size_t> count_{0};  // registered connections not yet closed

  std::mutex mu_;
  bool stopped_ = false;                 // guarded by mu_
  asio::ip::tcp::acceptor acceptor_;     // guarded by mu_
  asio::steady_timer retry_;             // guarded by mu_
  // Guarded by mu_: the socket being accepted into, made on its connection's strand.
  asio::strand<asio::io_context::executor_type> next_strand_;
  asio::ip::tcp::socket next_socket_;
};

}  // namespace kex::sockpool::internal
