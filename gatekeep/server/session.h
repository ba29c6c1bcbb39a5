// Session: the server's object for one accepted connection (CIOCPClient).
// It receives the connection's callbacks and hands them to the server; it
// holds the session's state and its RSA material.
//
// A session is referred to by its reference: a nonzero number, unique for
// the life of the server, that travels in queued frames (`cryptFlag`) and in
// the console's messages instead of a pointer.
//
// Thread-safety: `mu_` (the session lock) guards the closing, logged-in and
// notifier flags, the name, the key data and the upload area. The online lock
// may be held while the session lock is taken, never the other way round.
// The keep-alive counter and the login-received flag are atomics.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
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
  bool closing = false;         // GUARDED_BY(mu_)
  bool logged_in = false;       // GUARDED_BY(mu_)
  bool has_notifier = true;     // GUARDED_BY(mu_): the console still expects to hear of its end
  std::string name;             // GUARDED_BY(mu_): the client name once logged in
  protocol::RsaKeyData key{};   // GUARDED_BY(mu_): zero until a keyed login
  std::array<uint8_t, protocol::kUploadFrameSize> upload{};  // GUARDED_BY(mu_)

  // Marks the session closed without notification: closing set, notifier
  // cleared, logged-in cleared. Takes the session lock.
  void MarkClosed();

  std::atomic<int> keep_alive{0};       // ticks left before the session counts as dead
  std::atomic<bool> login_received{false};
  std::atomic<int16_t> client_no{0};

  // ---- Sends ----
  // A new send id; the send counts as pending until its completion arrives.
  uint64_t BeginSend();
  // The send was refused: it is no longer pending.
  void AbandonSend(uint64_t id);
  // Waits up to `timeout` for the completion of send `id`; true when it came.
  bool WaitForSend(uint64_t id, std::chrono::milliseconds timeout);
  // Waits up to `timeout` until no send is pending.
  void WaitSendsIdle(std::chrono::milliseconds timeout);

 private:
  NetworkServer& server_;
  const uint32_t ref_;
  const sockpool::LinkHandle link_;
  const sockpool::ConnHandle conn_;
  const std::string address_;
  const platform::SystemTime connect_time_;
  std::mutex mu_;

  std::mutex send_mu_;
  std::condition_variable send_cv_;
  uint64_t next_send_ = 0;        // GUARDED_BY(send_mu_)
  uint64_t completed_upto_ = 0;   // GUARDED_BY(send_mu_): sends complete in order
  int pending_ = 0;               // GUARDED_BY(send_mu_)
};

}  // namespace kex::gatekeep::server
