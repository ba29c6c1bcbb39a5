// PoolCore: what the pool, its listeners and its connections share: the I/O
// context with its threads, and the tables that turn handles into objects.
//
// Thread-safety: the tables are guarded by `mu`; the methods below are safe
// from any thread. No user callback is ever called with `mu` held.
#pragma once

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sockpool/sockpool.h"

namespace kex::sockpool {
namespace internal {
class Connection;
class Listener;
}  // namespace internal

struct PoolCore {
  explicit PoolCore(int threads) : io(threads) {}

  // Enters `conn` under a new handle and counts it for its listener. Returns 0
  // when the pool is shutting down.
  ConnHandle Register(const std::shared_ptr<internal::Connection>& conn);
  // Removes the handle of `conn` (when it still names `conn`).
  void ForgetHandle(const internal::Connection& conn);
  // The open connection `conn` of listener `link`, or nullptr.
  std::shared_ptr<internal::Connection> FindConnection(LinkHandle link, ConnHandle conn) const;
  std::shared_ptr<internal::Listener> FindListener(LinkHandle link) const;
  // The connections of `link` (all of them for link 0).
  std::vector<std::shared_ptr<internal::Connection>> ConnectionsOf(LinkHandle link) const;

  asio::io_context io;
  // Keeps the threads in io.run() while nothing is pending.
  std::optional<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::vector<std::thread> threads;

  mutable std::mutex mu;
  bool stopping = false;  // guarded by mu: ~Pool has begun
  std::unordered_map<ConnHandle, std::shared_ptr<internal::Connection>> connections;  // guarded by mu
  std::map<LinkHandle, std::shared_ptr<internal::Listener>> listeners;  // guarded by mu
  ConnHandle last_conn = 0;  // guarded by mu
  LinkHandle last_link = 0;  // guarded by mu
};

}  // namespace kex::sockpool
