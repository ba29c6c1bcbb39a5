/*
 * Keeps the pool's tables of listeners and connections under one mutex and builds the public Pool
 * on them. Create() starts worker threads running one io_context, which a work guard keeps alive.
 * StartListen() checks the options, opens a Listener and files it under a new link handle. The
 * per-connection calls look a connection up by handle and link. The destructor sets stopping,
 * stops the listeners, releases callbacks and joins the threads before dropping the tables.
 */
#include <system_error>
#include <utility>

#include "sockpool/connection.h"
#include "sockpool/frame_buffer.h"
#include "sockpool/listener.h"
#include "sockpool/pool_core.h"
#include "sockpool/sockpool.h"

namespace kex::sockpool {

using internal::Connection;
using internal::Listener;

// ---- PoolCore ----

ConnHandle PoolCore::Register(const std::shared_ptr<Connection>& conn) {
  std::lock_guard lock(mu);
  // 0 is never handed out as a handle, so returning it tells Admit() that the pool is shutting
  // down.
  if (stopping) return 0;
  // Handles count up from 1; after 2^32 - 1 connections they wrap around,
  // skipping 0 and every handle still in use.
  do {
    ++last_conn;
  } while (last_conn == 0 || connections.contains(last_conn));
  conn->set_handle(last_conn);
  connections.emplace(last_conn, conn);
  return last_conn;
}

void PoolCore::ForgetHandle(const Connection& conn) {
  // Declared before the lock, so it is destroyed after the lock is released. If this held the last
  // reference, the Connection is destroyed outside mu.
  std::shared_ptr<Connection> forgotten;  // released after the lock
  std::lock_guard lock(mu);
  auto it = connections.find(conn.handle());
  // Comparing the pointer avoids erasing a different connection that holds the same handle after
  // wraparound.
  if (it != connections.end() && it->second.get() == &conn) {
    forgotten = std::move(it->second);
    connections.erase(it);
  }
}

std::shared_ptr<Connection> PoolCore::FindConnection(LinkHandle link, ConnHandle conn) const {
  std::lock_guard lock(mu);
  auto it = connections.find(conn);
  // A handle registered under another link reads as unknown, so callers cannot reach another
  // link's connections.
  if (it == connections.end() || it->second->link() != link) return nullptr;
  return it->second;
}

std::shared_ptr<Listener> PoolCore::FindListener(LinkHandle link) const {
  std::lock_guard lock(mu);
  auto it = listeners.find(link);
  return it == listeners.end() ? nullptr : it->second;
}

std::vector<std::shared_ptr<Connection>> PoolCore::ConnectionsOf(LinkHandle link) const {
  std::vector<std::shared_ptr<Connection>> found;
  std::lock_guard lock(mu);
  for (const auto& [handle, conn] : connections) {
    if (link == 0 || conn->link() == link) found.push_back(conn);
  }
  return found;
}

// ---- Pool ----

Result<std::unique_ptr<Pool>> Pool::Create(int threads) {
  if (threads < 1 || threads > 64) {
    return Status::InvalidArgument("a pool needs 1 to 64 threads, not " + std::to_string(threads));
  }
  auto core = std::make_unique<PoolCore>(threads);
  // The work guard keeps run() from returning while no handlers are queued.
  core->work.emplace(core->io.get_executor());
  try {
    for (int i = 0; i < threads; ++i) {
      core->threads.emplace_back([io = &core->io] { io->run(); });
    }
  } catch (const std::system_error& e) {
    // If one thread fails to start, the threads already running are stopped and joined before the
    // error returns, so none outlives the PoolCore.
    core->work.reset();
    core->io.stop();
    for (std::thread& t : core->threads) t.join();
    return Status::IoError(std::string("cannot start the pool's threads: ") + e.what());
  }
  return std::unique_ptr<Pool>(new Pool(std::move(core)));
}

Pool::Pool(std::unique_ptr<PoolCore> core) : core_(std::move(core)) {}

Pool::~Pool() {
  std::vector<std::shared_ptr<Listener>> listeners;
  {
    std::lock_guard lock(core_->mu);
    core_->stopping = true;  // no connection is registered from now on
    for (const auto& [link, listener] : core_->listeners) listeners.push_back(listener);
  }
  // Listeners first: a connection admitted by a running OnNewConnect is
  // registered by the time Stop() returns.
  for (const auto& listener : listeners) listener->Stop();
  for (const auto& conn : core_->ConnectionsOf(0)) conn->ReleaseCallbacks();

  core_->work.reset();
  core_->io.stop();
  for (std::thread& t : core_->threads) t.join();

  std::unordered_map<ConnHandle, std::shared_ptr<Connection>> connections;
  std::map<LinkHandle, std::shared_ptr<Listener>> remaining;
  {
    std::lock_guard lock(core_->mu);
    // The tables are swapped out under mu and released at the end of the destructor, outside the
    // lock.
    connections.swap(core_->connections);
    remaining.swap(core_->listeners);
  }
  // Sockets close here; handlers still queued (holding connections) are
  // destroyed with the I/O context after this.
}

Result<LinkHandle> Pool::StartListen(ListenCallback& callback, const ListenOptions& options) {
  if (options.max_connections == 0) {
    return Status::InvalidArgument("max_connections must be at least 1");
  }
  if (options.frame_timeout.count() <= 0) {
    return Status::InvalidArgument("frame_timeout must be positive");
  }
  // The limit must be at least 4 + 2048 = 2052 bytes, enough for the largest frame with its
  // prefix.
  if (options.send_queue_limit < internal::kLengthPrefixSize + internal::kMaxFrameLength) {
    return Status::InvalidArgument("send_queue_limit must hold one 2048-byte frame");
  }
  auto listener = std::make_shared<Listener>(*core_, callback, options);
  // Open() runs before a link is assigned, so a bind failure leaves no table entry and uses up no
  // handle.
  KEX_RETURN_IF_ERROR(listener->Open());
  LinkHandle link;
  {
    std::lock_guard lock(core_->mu);
    // A listener opened while the pool is being destroyed is dropped here without ever accepting.
    if (core_->stopping) return Status::Unsupported("the pool is shutting down");
    do {
      ++core_->last_link;
    } while (core_->last_link == 0 || core_->listeners.contains(core_->last_link));
    link = core_->last_link;
    listener->set_handle(link);
    core_->listeners.emplace(link, listener);
  }
  listener->StartAccepting();
  return link;
}

uint16_t Pool::BoundPort(LinkHandle link) const {
  const auto listener = core_->FindListener(link);
  return listener ? listener->port() : 0;
}

void Pool::StopListen(LinkHandle link) {
  if (const auto listener = core_->FindListener(link)) listener->Stop();
}

void Pool::CloseListen(LinkHandle link) {
  const auto listener = core_->FindListener(link);
  if (!listener) return;
  listener->Stop();
  {
    std::lock_guard lock(core_->mu);
    core_->listeners.erase(link);
  }
  // Once erased, the link is no longer found; each of its connections is then asked to close.
  for (const auto& conn : core_->ConnectionsOf(link)) conn->RequestClose();
}

SendResult Pool::AsyncSend(LinkHandle link, ConnHandle conn, std::span<const uint8_t> frame,
                           uint64_t send_id) {
  // The length is checked before the lookup, so a wrong-sized frame fails even on a valid
  // connection.
  if (!internal::IsFrameLength(frame.size())) return SendResult::kFailed;
  const auto connection = core_->FindConnection(link, conn);
  if (!connection) return SendResult::kFailed;
  return connection->Queue(frame, send_id);
}

void Pool::Disconnect(LinkHandle link, ConnHandle conn) {
  if (const auto connection = core_->FindConnection(link, conn)) connection->RequestClose();
}

void Pool::CloseHandle(LinkHandle link, ConnHandle conn) {
  const auto connection = core_->FindConnection(link, conn);
  if (!connection) return;
  // Forgetting the handle first makes later calls with it fail. ReleaseCallbacks() then leaves the
  // session without further events.
  core_->ForgetHandle(*connection);
  connection->ReleaseCallbacks();
}

std::size_t Pool::connection_count(LinkHandle link) const {
  const auto listener = core_->FindListener(link);
  return listener ? listener->count() : 0;
}

}  // namespace kex::sockpool
