// NetworkServer: the server on the network. It accepts connections through
// Sockpool, keeps a Session per connection in the online table, deciphers
// frames and queues logins and requests for two workers, answers keep-alives,
// drops silent sessions, and ends sessions by cause. It is the console's
// ServiceListener: the console starts and stops it; the server tells the
// console of admitted and refused logins and of ended sessions through the
// ConsolePort it is attached to.
//
// The server is the one owner of a session's state (see session.h) and of
// the table of logged-in clients (login_table.h): the login worker decides a
// login (DecideLogin) and admits it, a session's end forgets it, and each
// change is reported to the console once. Nothing but the login 1035, the
// echo 1036 and the keep-alive 1038 is answered before a login was admitted;
// any other request before it ends the session unanswered, as a frame of a
// wrong size does.
//
// Threads: Sockpool's threads run the session callbacks (accept, receive,
// close); four workers wait on their own events: the login worker, the
// request worker, the keep-alive worker (every 30 s) and the decay worker of
// the DoS counters (console timer 2005). The login and request workers bound
// their waits for the account library's mutexes (library_waits.h). No worker
// writes an event row or waits for the console.
//
// Locks: the online lock (`online_mu_`) guards the online table, the running
// flag and the settings in force; a session's lock may be taken while it is
// held, never the reverse. The login queues, the request queue, the table of
// logged-in clients, the DoS counters and the key slots each have their own
// lock; the table of logged-in clients may be taken under a session's lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "gatekeep/console/console_services.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"
#include "gatekeep/server/connection_guard.h"
#include "gatekeep/server/key_slots.h"
#include "gatekeep/server/login_decision.h"
#include "gatekeep/server/login_table.h"
#include "gatekeep/server/online_table.h"
#include "gatekeep/server/session.h"
#include "gatekeep/server/work_queues.h"
#include "gatekeep/server/worker_thread.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/clock.h"
#include "sockpool/sockpool.h"

namespace kex::gatekeep::server {

struct NetworkOptions {
  int io_threads = 2;
  // Listen on this port instead of the setting (tests: 0 = any free port).
  std::optional<uint16_t> port_override;
  std::string bind_address;  // "" = every address, IPv4 and IPv6
  std::filesystem::path white_list_file;  // "ASIPList.dat" of the program folder
  std::chrono::milliseconds keep_alive_period{30000};
  // The longest the login and request workers wait for a mutex of the
  // account library before the call fails (kLibraryWaitLimit by default).
  std::chrono::milliseconds library_wait_limit{0};
};

// Why a session ends; decides what the console is told and how the
// connection is let go.
enum class EndCause {
  kPeerClosed,       // the connection is gone (OnClose): a logout when logged in
  kTimedOut,         // missed its keep-alive: abnormal
  kRefused,          // a refused login, a request before login, a frame of a wrong size
  kReplaced,         // a login of its name from its address took its place: that login tells the console
  kClosedByConsole,  // its client was deleted: the console records it itself
  kServerStopped,    // the service stopped: the console records every client offline
};

class NetworkServer : public console::ServiceListener, public sockpool::ListenCallback {
 public:
  // Starts Sockpool's threads and the workers. `clock` must outlive it.
  static Result<std::unique_ptr<NetworkServer>> Create(const CipherKeys& keys, const platform::Clock& clock,
                                                       NetworkOptions options = {});
  // Stops listening, the workers and Sockpool.
  ~NetworkServer() override;

  // The console that hears of logins and session ends. REQUIRES: before
  // Start(); the console outlives the listening.
  void Attach(console::ConsolePort* console) { console_ = console; }
  // The port listened on (0 when not listening).
  uint16_t port() const;
  // Sessions in the online table.
  std::size_t online_count() const;
  // Names in the table of logged-in clients.
  std::size_t logged_in_count() const { return login_table_.size(); }
  bool IsLoggedIn(std::string_view name) const { return login_table_.Find(name).has_value(); }

  // ---- ServiceListener (console thread) ----
  bool SecureLayerUsable() override;
  Status Start(const ServerSettings& settings, const FailoverEntries& failover) override;
  void Stop() override;
  void CloseClient(uint32_t link_handle, uint32_t conn_handle) override;
  void ForgetLogin(std::string_view name, uint32_t session) override { login_table_.Forget(name, session); }
  void SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) override;
  void DecayConnectionCounters() override { decay_worker_->Signal(); }

  // ---- ListenCallback (Sockpool threads) ----
  std::shared_ptr<sockpool::LinkCallback> OnNewConnect(sockpool::LinkHandle link, sockpool::ConnHandle conn,
                                                       const std::string& peer) override;
  void OnListenError(int code) override;

  // ---- Session callbacks (Sockpool threads; receive_path.cpp) ----
  void OnSessionFrame(Session& session, const uint8_t* data, std::size_t length);
  void OnSessionClose(Session& session);

  // Enciphers the plain frame `frame` and queues it for `session`. False when
  // the server is not running or the connection did not take it.
  bool Send(Session& session, std::span<const uint8_t> frame);
  // The same for the online session of `conn_handle`, found under the online
  // lock; false when there is none.
  bool SendTo(uint32_t conn_handle, std::span<const uint8_t> frame);

 private:
  NetworkServer(const platform::Clock& clock, protocol::FrameCipher cipher, NetworkOptions options);

  // ---- Ending sessions ----
  // Ends `session` for `cause` unless it has ended already (false then): its
  // state is marked under its lock, its login forgotten, the console told
  // when it had logged in and the cause is one the console records; then it
  // leaves the online table and, unless the pool is closing it already
  // (kPeerClosed), its connection is released (queued frames still go out).
  // REQUIRES: no lock held.
  bool EndSession(Session& session, EndCause cause);
  // The part under the session lock. REQUIRES: session.mu() held.
  bool MarkEndedLocked(Session& session, EndCause cause);
  // Out of the online table, then the handles released. REQUIRES: no lock held.
  void DropConnection(Session& session, bool release);

  // ---- Workers ----
  void LoginWork();
  void HandleLogin(const QueuedLogin& login);
  void AdmitLogin(const std::shared_ptr<Session>& session, const LoginDecision& decision);
  void RefuseLogin(const std::shared_ptr<Session>& session, const LoginDecision& decision);
  void RequestWork();
  void HandleRequest(QueuedRequest request);
  void KeepAliveWork();
  void DecayWork();

  // ---- Request handlers (request_worker.cpp, request_streams.cpp) ----
  void ReplyFrame(protocol::PassData& reply, const protocol::RsaKeyData& key);
  void StreamChunks1024(uint32_t conn, const std::vector<protocol::PassChunk1024>& pieces);
  void StreamChunks2048(uint32_t conn, const std::vector<protocol::PassChunk2048>& pieces);
  void PrivilegeEx(protocol::PassData& frame, bool wide);
  void CamCombination(const protocol::PassData& frame, bool wide);
  void UncoverAviPassword(const protocol::PassData& frame);
  void ChangePassword(protocol::PassData& frame);
  void GetHostsInfo(const protocol::PassData& frame);
  void SendHostsInfo(uint32_t session, protocol::PassData& frame);

  // ---- Receive path helpers (receive_path.cpp) ----
  void Queue(Session& session, protocol::PassData& frame, const protocol::RsaKeyData& key);
  void RefreshKeepAlive(Session& session) { session.keep_alive.store(allowance_.load(std::memory_order_relaxed)); }
  bool OpenRequestPayload(const protocol::RsaKeyData& key, protocol::PassData& frame, uint8_t* data,
                          std::size_t capacity);
  void AnswerFailure(Session& session, protocol::PassData& frame);

  const platform::Clock& clock_;
  const protocol::FrameCipher cipher_;
  const NetworkOptions options_;
  console::ConsolePort* console_ = nullptr;
  std::unique_ptr<sockpool::Pool> pool_;

  mutable std::mutex listener_mu_;          // the listener lock
  sockpool::LinkHandle listen_handle_ = 0;  // GUARDED_BY(listener_mu_)

  mutable std::mutex online_mu_;  // the online lock
  OnlineTable table_;             // GUARDED_BY(online_mu_)
  bool running_ = false;          // GUARDED_BY(online_mu_)
  ServerSettings settings_;       // GUARDED_BY(online_mu_): the settings listened with
  std::shared_ptr<const LoginPolicy> policy_;  // GUARDED_BY(online_mu_): their login part
  std::vector<IpRange> white_list_;  // GUARDED_BY(online_mu_)
  std::atomic<uint32_t> next_ref_{0};
  std::atomic<int> allowance_{6};
  std::atomic<bool> running_flag_{false};  // a lock-free copy of running_ for the hot paths
  std::atomic<bool> secure_{false};        // secure mode of the settings listened with
  std::atomic<bool> dos_check_{false};     // DoS check of the settings listened with

  LoginQueues logins_;
  RequestQueue requests_;
  LoginTable login_table_;
  DosCounters counters_;
  KeySlots slots_;

  std::unique_ptr<WorkerThread> login_worker_;
  std::unique_ptr<WorkerThread> request_worker_;
  std::unique_ptr<WorkerThread> keep_alive_worker_;
  std::unique_ptr<WorkerThread> decay_worker_;
};

}  // namespace kex::gatekeep::server
