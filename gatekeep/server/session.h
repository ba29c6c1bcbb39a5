// Session: the server's object for one accepted connection (CIOCPClient).
// It receives the connection's callbacks and hands them to the server; it
// holds the session's state and its RSA material.
//
// A session is referred to by its reference: a nonzero number, unique for
// the life of the server, that travels in queued work and in the console's
// reports instead of a pointer.
//
// State: accepted -> logged in (the login worker admitted a login) -> ended
// (closing set). The server alone changes it (NetworkServer::EndSession and
// the login worker), always under the session lock, and reports a change to
// the console under that same lock, so the console hears of a session's
// login before its end, and of its end once.
//
// Thread-safety: `mu_` (the session lock) guards the closing and logged-in
// flags, the name, the key data and the upload area. The online lock may be
// held while the session lock is taken, never the other way round; the login
// worker alone may take the lock of a session it replaces while it holds the
// new session's lock. The keep-alive counter and the login-received flag are
// atomics.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "gatekeep/protocol/frames.h"
#include "platform/clock.h"
#include "sockpool/sockpool.h"

namespace kex::gatekeep::server {

class NetworkServer;

class Session : public sockpool::LinkCallback {
 public:
  Session(NetworkServer& server, uint32_t ref, sockpool::LinkHandle link, sockpool::ConnHandle conn,
          std::string address, const platform::SystemTime& connect_time)
      : server_(server), ref_(ref), link_(link), conn_(conn), address_(std::move(address)),
        connect_time_(connect_time) {}

  uint32_t ref() const { return ref_; }
  sockpool::LinkHandle link() const { return link_; }
  sockpool::ConnHandle conn() const { return conn_; }
  const std::string& address() const { return address_; }
  const platform::SystemTime& connect_time() const { return connect_time_; }

  // ---- sockpool callbacks: handed to the server ----
  void OnClose() override;
  void OnReceive(const uint8_t* data, std::size_t length) override;
  void OnSendComplete(uint64_t send_id, bool ok) override;
  void OnError(int code) override;

  // ---- State under the session lock ----
  std::mutex& mu() { return mu_; }
  bool closing = false;         // GUARDED_BY(mu_): the session has ended; set once
  bool logged_in = false;       // GUARDED_BY(mu_): a login was admitted and the session has not ended
  std::string name;             // GUARDED_BY(mu_): the client name once logged in
  protocol::RsaKeyData key{};   // GUARDED_BY(mu_): zero until a keyed login
  // GUARDED_BY(mu_): the data of the last upload (1043); made at the first.
  std::unique_ptr<std::array<uint8_t, protocol::kUploadFrameSize>> upload;

  std::atomic<int> keep_alive{0};       // ticks left before the session counts as dead
  std::atomic<bool> login_received{false};
  std::atomic<int16_t> client_no{0};

 private:
  NetworkServer& server_;
  const uint32_t ref_;
  const sockpool::LinkHandle link_;
  const sockpool::ConnHandle conn_;
  const std::string address_;
  const platform::SystemTime connect_time_;
  std::mutex mu_;
};

}  // namespace kex::gatekeep::server
