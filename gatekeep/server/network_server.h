// NetworkServer: the server on the network. It accepts connections through
// Sockpool, keeps a Session per connection in the online table, deciphers
// frames and queues logins and requests for two workers, answers keep-alives,
// drops silent sessions, and closes sessions by cause. It is the console's
// ServiceListener: the console starts and stops it and hears of logins and
// session ends through posted work (ConsoleController::Post).
//
// Threads: Sockpool's threads run the session callbacks (accept, receive,
// close, error); four workers wait on their own events: the login worker,
// the request worker, the keep-alive worker (every 30 s) and the decay worker
// of the DoS counters (console timer 2005). Events are written by the thread
// that raises them.
//
// Locks: the online lock (`online_mu_`) guards the online table, the session
// registry, the running flag and the settings in force; a session's lock may
// be taken while it is held, never the reverse. The login queues, the request
// queue, the table of logged-in clients (`logins_mu_`), the DoS counters and
// the key slots each have their own lock and are never held together with
// another one except the online lock before them.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "gatekeep/console/console_services.h"
#include "gatekeep/protocol/frame_cipher.h"
#include "gatekeep/protocol/frames.h"
#include "gatekeep/server/connection_guard.h"
#include "gatekeep/server/key_slots.h"
#include "gatekeep/server/online_table.h"
#include "gatekeep/server/session.h"
#include "gatekeep/server/work_queues.h"
#include "gatekeep/server/worker_thread.h"
#include "gatekeep/settings/server_settings.h"
#include "platform/clock.h"
#include "sockpool/sockpool.h"

namespace kex::gatekeep::console {
class ConsoleController;
}

namespace kex::gatekeep::server {

struct NetworkOptions {
  int io_threads = 2;
  // Listen on this port instead of the setting (tests: 0 = any free port).
  std::optional<uint16_t> port_override;
  std::string bind_address;  // "" = every address, IPv4 and IPv6
  std::filesystem::path white_list_file;  // "ASIPList.dat" of the program folder
  std::chrono::milliseconds keep_alive_period{30000};
  // How long a refused login's reply may take before the session is closed.
  std::chrono::milliseconds refused_reply_wait{12000};
};

// Send modes.
enum class SendMode {
  kOnce = 0,   // no retry, no wait
  kRetry = 1,  // the usual mode
  kWait = 2,   // wait for the write to complete (refused logins)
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
  void Attach(console::ConsoleController* console) { console_ = console; }
  // The port listened on (0 when not listening).
  uint16_t port() const;
  std::size_t online_count() const;

  // ---- ServiceListener (console thread) ----
  bool SecureLayerUsable() override;
  Status Start(const ServerSettings& settings, const FailoverEntries& failover) override;
  void Stop() override;
  void CloseClient(uint32_t link_handle, uint32_t conn_handle) override;
  void ForgetLogin(std::string_view name, uint32_t session) override;
  void SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) override;
  void DecayConnectionCounters() override { decay_worker_->Signal(); }
  std::optional<console::SessionFacts> CompleteLogin(uint32_t conn_handle, uint32_t replaced) override;
  std::optional<console::SessionFacts> EndSession(uint32_t session, console::SessionEnd how) override;

  // ---- ListenCallback (Sockpool threads) ----
  std::shared_ptr<sockpool::LinkCallback> OnNewConnect(sockpool::LinkHandle link, sockpool::ConnHandle conn,
                                                       const std::string& peer) override;
  void OnListenError(int code) override;

  // ---- Session callbacks (Sockpool threads) ----
  void OnSessionFrame(Session& session, const uint8_t* data, std::size_t length);
  void OnSessionClose(Session& session);
  void OnSessionError(Session& session);

  // Enciphers the plain frame `frame` and sends it to `session`. False when
  // the server is not running or the connection did not take it.
  bool Send(Session& session, std::span<const uint8_t> frame, SendMode mode);
  // The same for the online session of `conn_handle`, found under the online
  // lock; false when there is none.
  bool SendTo(uint32_t conn_handle, std::span<const uint8_t> frame, SendMode mode);

 private:
  NetworkServer(const platform::Clock& clock, protocol::FrameCipher cipher, NetworkOptions options);

  // Workers.
  void LoginWork();
  void HandleLogin(protocol::PassData frame);
  void RequestWork();
  void HandleRequest(QueuedRequest request);
  void KeepAliveWork();
  void DecayWork();

  // Request handlers (request_worker.cpp).
  void ReplyFrame(protocol::PassData& reply, const protocol::RsaKeyData& key);
  void StreamChunks1024(uint32_t conn, const std::vector<protocol::PassChunk1024>& pieces);
  void StreamChunks2048(uint32_t conn, const std::vector<protocol::PassChunk2048>& pieces);
  void PrivilegeEx(protocol::PassData& frame, bool wide);
  void CamCombination(const protocol::PassData& frame, bool wide);
  void UncoverAviPassword(const protocol::PassData& frame);
  void ChangePassword(protocol::PassData& frame);
  void GetHostsInfo(const protocol::PassData& frame);
  void SendHostsInfo(protocol::PassData& frame);

  // Receive path helpers.
  void Queue(Session& session, protocol::PassData& frame);
  void RefreshKeepAlive(Session& session) { session.keep_alive.store(allowance_.load(std::memory_order_relaxed)); }
  void PostClosed(Session& session, bool before_login);
  bool OpenRequestPayload(Session& session, protocol::PassData& frame, uint8_t* data, std::size_t capacity);

  // Closing.
  void CloseAndRelease(const std::shared_ptr<Session>& session, bool disconnect);
  std::shared_ptr<Session> TakeSession(uint32_t ref);  // out of the registry

  const platform::Clock& clock_;
  const protocol::FrameCipher cipher_;
  const NetworkOptions options_;
  console::ConsoleController* console_ = nullptr;
  std::unique_ptr<sockpool::Pool> pool_;

  mutable std::mutex listener_mu_;          // the listener lock
  sockpool::LinkHandle listen_handle_ = 0;  // GUARDED_BY(listener_mu_)

  mutable std::mutex online_mu_;  // the online lock
  OnlineTable table_;             // GUARDED_BY(online_mu_)
  std::unordered_map<uint32_t, std::shared_ptr<Session>> sessions_;  // GUARDED_BY(online_mu_): every live session
  bool running_ = false;          // GUARDED_BY(online_mu_)
  ServerSettings settings_;       // GUARDED_BY(online_mu_): the settings listened with
  std::vector<IpRange> white_list_;  // GUARDED_BY(online_mu_)
  std::atomic<uint32_t> next_ref_{0};
  std::atomic<int> allowance_{6};
  std::atomic<bool> running_flag_{false};  // a lock-free copy of running_ for the hot paths
  std::atomic<bool> secure_{false};        // secure mode of the settings listened with

  LoginQueues logins_;
  RequestQueue requests_;
  std::mutex logins_mu_;  // the online-login lock
  std::unordered_map<std::string, protocol::PassLoginInfo> login_table_;  // GUARDED_BY(logins_mu_)
  DosCounters counters_;
  KeySlots slots_;

  std::unique_ptr<WorkerThread> login_worker_;
  std::unique_ptr<WorkerThread> request_worker_;
  std::unique_ptr<WorkerThread> keep_alive_worker_;
  std::unique_ptr<WorkerThread> decay_worker_;
};

}  // namespace kex::gatekeep::server
