/*
 * NetworkServer owns the listener, the session table and the four worker threads. It ends sessions
 * by one route: MarkEndedLocked under the session's lock lets only the first caller through,
 * forgets the login and reports the end. DropConnection then removes the session from the table
 * and may close its pool handle. Start publishes the policy, the white list and the running flags
 * under `online_mu_` before listening. Stop ends every session and clears the queues and tables.
 * Sockpool callbacks such as OnNewConnect check `running_` under `online_mu_` before they touch
 * shared state.
 */
#include "gatekeep/server/network_server.h"

#include "gatekeep/server/library_waits.h"
#include "platform/debug_output.h"
#include "platform/text.h"

namespace kex::gatekeep::server {

using protocol::PassData;

namespace {

// The peer text up to its last ':' (the port goes).
std::string AddressOf(const std::string& peer) {
  const std::size_t colon = peer.rfind(':');
  return colon == std::string::npos ? peer : peer.substr(0, colon);
}

}  // namespace

Result<std::unique_ptr<NetworkServer>> NetworkServer::Create(const CipherKeys& keys, const platform::Clock& clock,
                                                             NetworkOptions options) {
  Result<protocol::FrameCipher> cipher = protocol::FrameCipher::Create(keys);
  if (!cipher.ok()) return cipher.status();
  // The cipher is built first and the pool second; if either fails, its status is returned before
  // any NetworkServer or thread exists.
  Result<std::unique_ptr<sockpool::Pool>> pool = sockpool::Pool::Create(options.io_threads);
  if (!pool.ok()) return pool.status();
  std::unique_ptr<NetworkServer> server(new NetworkServer(clock, std::move(*cipher), std::move(options)));
  server->pool_ = std::move(*pool);
  return server;
}

NetworkServer::NetworkServer(const platform::Clock& clock, protocol::FrameCipher cipher, NetworkOptions options)
    : clock_(clock), cipher_(std::move(cipher)), options_(std::move(options)) {
  const std::chrono::milliseconds wait_limit = options_.library_wait_limit;
  // The limit is captured by value. The login and request workers run `bound` on their own
  // threads, so each sets its own thread's wait bound; the keep-alive and decay workers never call
  // the library and get no bound.
  auto bound = [wait_limit] { BoundLibraryWaits(wait_limit); };
  login_worker_ = std::make_unique<WorkerThread>([this] { LoginWork(); }, std::nullopt, bound);
  request_worker_ = std::make_unique<WorkerThread>([this] { RequestWork(); }, std::nullopt, bound);
  keep_alive_worker_ = std::make_unique<WorkerThread>([this] { KeepAliveWork(); }, options_.keep_alive_period);
  decay_worker_ = std::make_unique<WorkerThread>([this] { DecayWork(); });
}

NetworkServer::~NetworkServer() {
  // Stop runs first so that no new connection or login arrives. The workers are stopped next, and
  // the pool is destroyed last, after nothing can queue more sends.
  Stop();
  login_worker_->Stop();
  request_worker_->Stop();
  keep_alive_worker_->Stop();
  decay_worker_->Stop();
  pool_.reset();  // joins Sockpool's threads: no callback runs after this
}

uint16_t NetworkServer::port() const {
  std::lock_guard<std::mutex> lock(listener_mu_);
  // Gives 0 while the server is not listening.
  return listen_handle_ != 0 ? pool_->BoundPort(listen_handle_) : 0;
}

std::size_t NetworkServer::online_count() const {
  std::lock_guard<std::mutex> lock(online_mu_);
  return table_.size();
}

bool NetworkServer::SecureLayerUsable() { return server::SecureLayerUsable(); }

// ---- Listening ----

Status NetworkServer::Start(const ServerSettings& settings, const FailoverEntries& /*failover*/) {
  if (console_ == nullptr) return Status::InvalidArgument("the network server has no console attached");
  std::lock_guard<std::mutex> listener(listener_mu_);
  if (listen_handle_ != 0) return Status::AlreadyExists("the server is listening already");
  // Key slots exist only in secure mode; a failed listen and every Stop release them again.
  if (settings.protect.secure_mode) KEX_RETURN_IF_ERROR(slots_.Create());
  std::vector<IpRange> white_list;
  if (settings.protect.ip_white_list) {
    WhiteList read = ReadWhiteList(options_.white_list_file);
    // An unreadable white list is only logged: the server still starts, with whatever ranges the
    // read returned.
    if (!read.status.ok()) platform::DebugOutput("Gatekeep white list: " + read.status.ToString() + "\n");
    white_list = std::move(read.ranges);
  }
  auto policy = std::make_shared<LoginPolicy>();
  policy->authorized_id = settings.protect.authorized_id;
  policy->authorized_password = settings.protect.authorized_password;
  policy->secure_mode = settings.protect.secure_mode;
  policy->keep_alive_ticks = static_cast<uint16_t>(settings.KeepAliveAllowance());
  {
    // All of this state is published under one hold of `online_mu_`, so a connect or login never
    // sees the new policy with the old flags. `running_flag_` is the atomic copy that Send reads
    // without the lock.
    std::lock_guard<std::mutex> lock(online_mu_);
    settings_ = settings;
    policy_ = std::move(policy);
    secure_ = settings.protect.secure_mode;
    dos_check_ = settings.protect.dos_check;
    white_list_ = std::move(white_list);
    running_ = true;
    running_flag_ = true;
  }
  allowance_ = settings.KeepAliveAllowance();
  sockpool::ListenOptions listen;
  // An override port from the options takes precedence over the settings' bind port.
  listen.port = options_.port_override.value_or(static_cast<uint16_t>(settings.bind_port));
  listen.address = options_.bind_address;
  Result<sockpool::LinkHandle> handle = pool_->StartListen(*this, listen);
  if (!handle.ok()) {
    std::lock_guard<std::mutex> lock(online_mu_);
    // A failed listen undoes `running_` and the key slots, so a later Start can try again from a
    // clean state.
    running_ = false;
    running_flag_ = false;
    slots_.Release();
    return handle.status();
  }
  listen_handle_ = *handle;
  return Status::Ok();
}

void NetworkServer::Stop() {
  sockpool::LinkHandle handle = 0;
  {
    std::lock_guard<std::mutex> listener(listener_mu_);
    // Taking the handle and zeroing it under `listener_mu_` makes a second Stop, such as the
    // destructor's, return at once.
    handle = listen_handle_;
    listen_handle_ = 0;
  }
  if (handle == 0) return;
  pool_->StopListen(handle);
  // Queued logins are dropped before the sessions end, so the login worker finds no new work for a
  // stopping server.
  logins_.Clear();
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    running_ = false;
    running_flag_ = false;
    all = table_.TakeAll();
  }
  // A login the worker is admitting now either reached its session first
  // (its report was made before this returns) or finds it ended.
  for (const auto& s : all) EndSession(*s, EndCause::kServerStopped);
  requests_.Clear();
  login_table_.Clear();
  pool_->CloseListen(handle);
  slots_.Release();
  counters_.Clear();
}

// ---- Ending sessions ----

bool NetworkServer::MarkEndedLocked(Session& s, EndCause cause) {
  // `closing` is set at most once: a second caller gets false and must not drop the connection
  // again.
  if (s.closing) return false;
  s.closing = true;
  if (!s.logged_in) return true;
  s.logged_in = false;
  // Forgetting by the session's ref leaves alone a newer login of the same name by another
  // session.
  login_table_.Forget(s.name, s.ref());
  if (console_ == nullptr) return true;
  console::SessionFacts facts{s.ref(), s.link(), s.conn(), s.name, s.address()};
  switch (cause) {
    case EndCause::kPeerClosed:
    case EndCause::kRefused:  // a later login of the session was refused
      console_->ReportSessionEnded({std::move(facts), console::SessionEnd::kClosed});
      break;
    case EndCause::kTimedOut:
      console_->ReportSessionEnded({std::move(facts), console::SessionEnd::kTimeout});
      break;
    case EndCause::kReplaced:
    case EndCause::kClosedByConsole:
    case EndCause::kServerStopped:
      break;
  }
  return true;
}

void NetworkServer::DropConnection(Session& s, bool release) {
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    // The session leaves the table under `online_mu_`; the pool handle is closed outside that
    // lock.
    table_.RemoveByRef(s.ref());
  }
  if (release) pool_->CloseHandle(s.link(), s.conn());
}

bool NetworkServer::EndSession(Session& s, EndCause cause) {
  {
    std::lock_guard<std::mutex> lock(s.mu());
    if (!MarkEndedLocked(s, cause)) return false;
  }
  // A peer-closed session is removed from the table, but its handle is not closed by the server.
  DropConnection(s, /*release=*/cause != EndCause::kPeerClosed);
  return true;
}

// ---- Session operations of the console ----

void NetworkServer::CloseClient(uint32_t /*link_handle*/, uint32_t conn_handle) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    session = table_.FindByConn(conn_handle);
  }
  if (session) EndSession(*session, EndCause::kClosedByConsole);
}

void NetworkServer::SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) {
  // A nonzero handle sends to one session. Handle 0 sends to every session in the table,
  // enciphering the frame once and ignoring each send's result.
  if (conn_handle != 0) {
    SendTo(conn_handle, frame);
    return;
  }
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return;
    table_.ForEach([&](const std::shared_ptr<Session>& s) { all.push_back(s); });
  }
  std::array<uint8_t, 1024> wire;
  if (!cipher_.Encipher(frame, wire).ok()) return;
  for (const auto& s : all) (void)pool_->AsyncSend(s->link(), s->conn(), wire, 0);
}

// ---- Accepting ----

std::shared_ptr<sockpool::LinkCallback> NetworkServer::OnNewConnect(sockpool::LinkHandle link,
                                                                    sockpool::ConnHandle conn,
                                                                    const std::string& peer) {
  std::string address = AddressOf(peer);
  bool dos_on = false;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    // The first check spares the DoS counter and the session allocation when the server is
    // stopped, full or the address is not white-listed.
    if (!running_ || table_.full()) return nullptr;
    dos_on = settings_.protect.dos_check;
    if (settings_.protect.ip_white_list && !WhiteListAdmits(white_list_, address)) return nullptr;
  }
  if (dos_on && !counters_.Admit(address)) return nullptr;
  // The ref skips 0 when the counter wraps, because 0 means "no session" to Forget, `replaced` and
  // Admit's result.
  uint32_t ref = ++next_ref_;
  if (ref == 0) ref = ++next_ref_;
  auto session = std::make_shared<Session>(*this, ref, link, conn, std::move(address), platform::LocalNow(clock_));
  std::lock_guard<std::mutex> lock(online_mu_);
  // The check is repeated because Stop or other connects may have run since the lock was released.
  if (!running_ || table_.full()) return nullptr;
  table_.Append(session);
  return session;
}

void NetworkServer::OnListenError(int code) {
  platform::DebugOutput("#### Gatekeep #### ListenError (" + std::to_string(code) + ") \n");
}

// ---- Sending ----

bool NetworkServer::Send(Session& session, std::span<const uint8_t> frame) {
  // Send refuses once the server stops and refuses frames longer than kUploadFrameSize. It
  // enciphers into a stack buffer of the frame's own length and returns true only when the pool
  // accepts the send.
  if (!running_flag_.load(std::memory_order_acquire) || frame.size() > protocol::kUploadFrameSize) return false;
  std::array<uint8_t, protocol::kUploadFrameSize> wire;
  if (!cipher_.Encipher(frame, std::span<uint8_t>(wire.data(), frame.size())).ok()) return false;
  return pool_->AsyncSend(session.link(), session.conn(), std::span<const uint8_t>(wire.data(), frame.size()), 0) ==
         sockpool::SendResult::kAccepted;
}

bool NetworkServer::SendTo(uint32_t conn_handle, std::span<const uint8_t> frame) {
  if (conn_handle == 0) return false;
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return false;
    session = table_.FindByConn(conn_handle);
  }
  return session && Send(*session, frame);
}

// ---- Keep-alive and DoS decay ----

void NetworkServer::KeepAliveWork() {
  if (!running_flag_.load(std::memory_order_acquire)) return;
  // One tick is enciphered once and sent to every eligible session.
  PassData tick = protocol::MakePassData(platform::LocalNow(clock_));
  tick.command = protocol::kCmdKeepAlive;
  std::array<uint8_t, protocol::kFrameSize> wire;
  if (!cipher_.Encipher(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&tick), sizeof tick), wire).ok()) {
    return;
  }
  std::vector<std::shared_ptr<Session>> dropped;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return;
    // A session with ticks left loses one, and is sent the tick only once its login frame has
    // arrived. At zero, a logged-in session is collected in `dropped`, while a session that never
    // logged in stays in the table.
    table_.WalkBackwards(
        [&](Session& s) {
          const int left = s.keep_alive.load();
          if (left > 0) {
            s.keep_alive.store(left - 1);
            if (s.login_received) (void)pool_->AsyncSend(s.link(), s.conn(), wire, 0);
            return true;
          }
          std::lock_guard<std::mutex> sl(s.mu());
          return !s.logged_in;  // a logged-in session without ticks left goes
        },
        &dropped);
  }
  // Sessions are ended after `online_mu_` is released, because DropConnection takes that lock
  // again.
  for (const auto& s : dropped) EndSession(*s, EndCause::kTimedOut);
}

void NetworkServer::DecayWork() {
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    // Counters decay only while running with the DoS check on; Stop clears them instead.
    if (!running_ || !settings_.protect.dos_check) return;
  }
  counters_.Decay();
}

}  // namespace kex::gatekeep::server
