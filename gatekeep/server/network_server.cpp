#include "gatekeep/server/network_server.h"

#include <cstring>

#include "gatekeep/console/console_controller.h"
#include "gatekeep/protocol/client_frame.h"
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

constexpr std::chrono::milliseconds kCloseWait{500};

}  // namespace

Result<std::unique_ptr<NetworkServer>> NetworkServer::Create(const CipherKeys& keys, const platform::Clock& clock,
                                                             NetworkOptions options) {
  Result<protocol::FrameCipher> cipher = protocol::FrameCipher::Create(keys);
  if (!cipher.ok()) return cipher.status();
  Result<std::unique_ptr<sockpool::Pool>> pool = sockpool::Pool::Create(options.io_threads);
  if (!pool.ok()) return pool.status();
  std::unique_ptr<NetworkServer> server(new NetworkServer(clock, std::move(*cipher), std::move(options)));
  server->pool_ = std::move(*pool);
  return server;
}

NetworkServer::NetworkServer(const platform::Clock& clock, protocol::FrameCipher cipher, NetworkOptions options)
    : clock_(clock), cipher_(std::move(cipher)), options_(std::move(options)) {
  login_worker_ = std::make_unique<WorkerThread>([this] { LoginWork(); });
  request_worker_ = std::make_unique<WorkerThread>([this] { RequestWork(); });
  keep_alive_worker_ = std::make_unique<WorkerThread>([this] { KeepAliveWork(); }, options_.keep_alive_period);
  decay_worker_ = std::make_unique<WorkerThread>([this] { DecayWork(); });
}

NetworkServer::~NetworkServer() {
  Stop();
  login_worker_->Stop();
  request_worker_->Stop();
  keep_alive_worker_->Stop();
  decay_worker_->Stop();
  pool_.reset();  // joins Sockpool's threads: no callback runs after this
  std::lock_guard<std::mutex> lock(online_mu_);
  sessions_.clear();
}

uint16_t NetworkServer::port() const {
  std::lock_guard<std::mutex> lock(listener_mu_);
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
  if (settings.protect.secure_mode) KEX_RETURN_IF_ERROR(slots_.Create());
  std::vector<IpRange> white_list;
  if (settings.protect.ip_white_list) {
    WhiteList read = ReadWhiteList(options_.white_list_file);
    if (!read.status.ok()) platform::DebugOutput("Gatekeep white list: " + read.status.ToString() + "\n");
    white_list = std::move(read.ranges);
  }
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    settings_ = settings;
    secure_ = settings.protect.secure_mode;
    white_list_ = std::move(white_list);
    running_ = true;
    running_flag_ = true;
  }
  allowance_ = settings.KeepAliveAllowance();
  sockpool::ListenOptions listen;
  listen.port = options_.port_override.value_or(static_cast<uint16_t>(settings.bind_port));
  listen.address = options_.bind_address;
  Result<sockpool::LinkHandle> handle = pool_->StartListen(*this, listen);
  if (!handle.ok()) {
    std::lock_guard<std::mutex> lock(online_mu_);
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
    handle = listen_handle_;
    listen_handle_ = 0;
  }
  if (handle == 0) return;
  pool_->StopListen(handle);
  logins_.Clear();
  std::vector<std::shared_ptr<Session>> all;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    running_ = false;
    running_flag_ = false;
    all = table_.TakeAll();
  }
  for (const auto& s : all) CloseAndRelease(s, /*disconnect=*/true);
  requests_.Clear();
  {
    std::lock_guard<std::mutex> lock(logins_mu_);
    login_table_.clear();
  }
  pool_->CloseListen(handle);
  // Sessions that were out of the table but not yet ended by the console.
  std::unordered_map<uint32_t, std::shared_ptr<Session>> rest;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    rest.swap(sessions_);
  }
  for (auto& [ref, s] : rest) {
    s->MarkClosed();
    pool_->CloseHandle(s->link(), s->conn());
  }
  slots_.Release();
  counters_.Clear();
}

// ---- Session operations of the console ----

std::shared_ptr<Session> NetworkServer::TakeSession(uint32_t ref) {
  std::lock_guard<std::mutex> lock(online_mu_);
  auto it = sessions_.find(ref);
  if (it == sessions_.end()) return nullptr;
  std::shared_ptr<Session> s = std::move(it->second);
  sessions_.erase(it);
  table_.RemoveByRef(ref);
  return s;
}

void NetworkServer::CloseAndRelease(const std::shared_ptr<Session>& session, bool disconnect) {
  session->MarkClosed();
  // The replies already handed over get their chance to be written.
  session->WaitSendsIdle(kCloseWait);
  if (disconnect) pool_->Disconnect(session->link(), session->conn());
  pool_->CloseHandle(session->link(), session->conn());
  std::lock_guard<std::mutex> lock(online_mu_);
  sessions_.erase(session->ref());
}

namespace {

console::SessionFacts FactsOf(Session& s) {
  console::SessionFacts facts;
  facts.session = s.ref();
  facts.link_handle = s.link();
  facts.conn_handle = s.conn();
  facts.address = s.address();
  std::lock_guard<std::mutex> lock(s.mu());
  facts.name = s.name;
  return facts;
}

}  // namespace

std::optional<console::SessionFacts> NetworkServer::CompleteLogin(uint32_t conn_handle, uint32_t replaced) {
  std::shared_ptr<Session> session;
  std::shared_ptr<Session> older;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    session = table_.FindByConn(conn_handle);
    if (session) {
      std::lock_guard<std::mutex> s(session->mu());
      session->logged_in = true;
    }
    if (replaced != 0 && (!session || replaced != session->ref())) older = table_.RemoveByRef(replaced);
  }
  if (older) CloseAndRelease(older, /*disconnect=*/true);
  if (!session) return std::nullopt;
  return FactsOf(*session);
}

std::optional<console::SessionFacts> NetworkServer::EndSession(uint32_t ref, console::SessionEnd how) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    auto it = sessions_.find(ref);
    if (it == sessions_.end()) return std::nullopt;
    session = it->second;
    table_.RemoveByRef(ref);
  }
  console::SessionFacts facts = FactsOf(*session);
  CloseAndRelease(session, /*disconnect=*/how != console::SessionEnd::kClosed);
  return facts;
}

void NetworkServer::CloseClient(uint32_t /*link_handle*/, uint32_t conn_handle) {
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    session = table_.RemoveByConn(conn_handle);
  }
  if (session) CloseAndRelease(session, /*disconnect=*/true);
}

void NetworkServer::ForgetLogin(std::string_view name, uint32_t session) {
  const std::string key = platform::text::ToLower(name);
  std::lock_guard<std::mutex> lock(logins_mu_);
  auto it = login_table_.find(key);
  if (it != login_table_.end() && (session == 0 || it->second.session == session)) login_table_.erase(it);
}

void NetworkServer::SendServerInfo(uint32_t conn_handle, const std::array<uint8_t, 1024>& frame) {
  if (conn_handle != 0) {
    SendTo(conn_handle, frame, SendMode::kRetry);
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
  for (const auto& s : all) {
    const uint64_t id = s->BeginSend();
    if (pool_->AsyncSend(s->link(), s->conn(), wire, id) != sockpool::SendResult::kAccepted) s->AbandonSend(id);
  }
}

// ---- Accepting ----

std::shared_ptr<sockpool::LinkCallback> NetworkServer::OnNewConnect(sockpool::LinkHandle link,
                                                                    sockpool::ConnHandle conn,
                                                                    const std::string& peer) {
  std::string address = AddressOf(peer);
  bool white_list_on = false;
  bool dos_on = false;
  std::vector<IpRange> white_list;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_ || table_.full()) return nullptr;
    white_list_on = settings_.protect.ip_white_list;
    dos_on = settings_.protect.dos_check;
    if (white_list_on && !WhiteListAdmits(white_list_, address)) return nullptr;
  }
  if (dos_on && !counters_.Admit(address)) return nullptr;
  uint32_t ref = ++next_ref_;
  if (ref == 0) ref = ++next_ref_;
  auto session = std::make_shared<Session>(*this, ref, link, conn, std::move(address), platform::LocalNow(clock_));
  std::lock_guard<std::mutex> lock(online_mu_);
  if (!running_ || table_.full()) return nullptr;
  table_.Append(session);
  sessions_.emplace(ref, session);
  return session;
}

void NetworkServer::OnListenError(int code) {
  platform::DebugOutput("#### Gatekeep #### ListenError (" + std::to_string(code) + ") \n");
}

// ---- Receiving ----

void NetworkServer::PostClosed(Session& session, bool before_login) {
  if (console_ == nullptr) return;
  console::ConsoleController* console = console_;
  const uint32_t ref = session.ref();
  console->Post([console, ref, before_login] { console->HandleClientClosed(ref, before_login); });
}

void NetworkServer::OnSessionClose(Session& session) {
  bool post = false;
  bool before_login = false;
  {
    std::lock_guard<std::mutex> lock(session.mu());
    post = session.has_notifier;
    before_login = !session.logged_in;
    session.closing = true;
    session.has_notifier = false;
    session.logged_in = false;
  }
  // A session that never logged in is reported too, so that it leaves the
  // online table.
  if (post) PostClosed(session, before_login);
}

void NetworkServer::OnSessionError(Session& session) {
  bool post = false;
  {
    std::lock_guard<std::mutex> lock(session.mu());
    post = !session.logged_in && session.has_notifier;
    if (post) session.has_notifier = false;
  }
  if (post) PostClosed(session, /*before_login=*/true);
}

bool NetworkServer::OpenRequestPayload(Session& session, PassData& frame, uint8_t* data, std::size_t capacity) {
  uint32_t key = 0;
  {
    std::lock_guard<std::mutex> lock(session.mu());
    key = session.key.key;
  }
  if (frame.cryptFlag == 0 || key == 0) return true;
  if (frame.length <= 0 || static_cast<std::size_t>(frame.length) > capacity) return false;
  std::optional<std::vector<uint8_t>> plain =
      OpenPayload(key, std::span<const uint8_t>(data, static_cast<std::size_t>(frame.length)));
  const std::size_t cleared = capacity == protocol::kPayloadSize ? 300 : capacity;
  if (!plain || plain->size() > cleared) return false;
  std::memset(data, 0, cleared);
  std::memcpy(data, plain->data(), plain->size());
  frame.length = static_cast<int32_t>(plain->size());
  return true;
}

void NetworkServer::Queue(Session& session, PassData& frame) {
  protocol::RsaKeyData key;
  {
    std::lock_guard<std::mutex> lock(session.mu());
    key = session.key;
  }
  frame.cryptFlag = static_cast<int32_t>(session.ref());
  requests_.Push(frame, key);
  request_worker_->Signal();
}

void NetworkServer::OnSessionFrame(Session& session, const uint8_t* data, std::size_t length) {
  auto not_a_frame = [&] {
    bool post = false;
    {
      std::lock_guard<std::mutex> lock(session.mu());
      post = !session.logged_in && session.has_notifier;
      if (post) session.has_notifier = false;
    }
    if (post) PostClosed(session, /*before_login=*/true);
  };
  if (data == nullptr) {
    not_a_frame();
    return;
  }
  protocol::ClientFrame f = protocol::ParseClientFrame(cipher_, std::span<const uint8_t>(data, length));
  PassData& d = f.data;
  switch (f.kind) {
    case protocol::FrameKind::kBadLength:
      not_a_frame();
      return;
    case protocol::FrameKind::kDroppedUpload:
      return;
    case protocol::FrameKind::kTraffic:
      RefreshKeepAlive(session);
      return;
    case protocol::FrameKind::kUpload: {
      if (!OpenRequestPayload(session, d, f.upload.data(), f.upload.size())) {
        PassData reply = d;
        reply.result = protocol::kResultFailure;
        reply.time = platform::LocalNow(clock_);
        Send(session, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&reply), sizeof reply),
             SendMode::kRetry);
        RefreshKeepAlive(session);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(session.mu());
        session.upload.fill(0);
        std::memcpy(session.upload.data(), f.upload.data(), f.upload.size());
      }
      d.length = 360;
      Queue(session, d);
      RefreshKeepAlive(session);
      return;
    }
    case protocol::FrameKind::kRequest:
      break;
  }
  d.linkHandle = static_cast<int32_t>(session.link());
  d.connHandle = static_cast<int32_t>(session.conn());
  switch (d.command) {
    case protocol::kCmdLogin:
      session.login_received = true;
      session.client_no = static_cast<int16_t>(d.clientNo);
      d.cryptFlag = static_cast<int32_t>(session.ref());
      logins_.Push(d);
      login_worker_->Signal();
      break;
    case protocol::kCmdEcho:
      Queue(session, d);
      break;
    case protocol::kCmdKeepAlive: {
      PassData reply = d;
      reply.time = platform::LocalNow(clock_);
      reply.command = protocol::kCmdKeepAlive;
      Send(session, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&reply), sizeof reply),
           SendMode::kRetry);
      // The answer goes out before the session's end is reported.
      bool post = false;
      {
        std::lock_guard<std::mutex> lock(session.mu());
        post = !session.login_received && session.has_notifier;
        if (post) session.has_notifier = false;
      }
      if (post) PostClosed(session, /*before_login=*/true);
      break;
    }
    default:
      if (!OpenRequestPayload(session, d, d.payload, protocol::kPayloadSize)) {
        d.result = protocol::kResultFailure;
        d.time = platform::LocalNow(clock_);
        Send(session, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(&d), sizeof d), SendMode::kRetry);
        RefreshKeepAlive(session);
        return;
      }
      Queue(session, d);
      break;
  }
  RefreshKeepAlive(session);
}

// ---- Sending ----

bool NetworkServer::Send(Session& session, std::span<const uint8_t> frame, SendMode mode) {
  if (!running_flag_.load(std::memory_order_acquire) || frame.size() > protocol::kUploadFrameSize) return false;
  std::array<uint8_t, protocol::kUploadFrameSize> wire;
  if (!cipher_.Encipher(frame, std::span<uint8_t>(wire.data(), frame.size())).ok()) return false;
  const uint64_t id = session.BeginSend();
  if (pool_->AsyncSend(session.link(), session.conn(), std::span<const uint8_t>(wire.data(), frame.size()), id) !=
      sockpool::SendResult::kAccepted) {
    session.AbandonSend(id);
    return false;
  }
  if (mode == SendMode::kWait) session.WaitForSend(id, options_.refused_reply_wait);
  return true;
}

bool NetworkServer::SendTo(uint32_t conn_handle, std::span<const uint8_t> frame, SendMode mode) {
  if (conn_handle == 0) return false;
  std::shared_ptr<Session> session;
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_) return false;
    session = table_.FindByConn(conn_handle);
  }
  return session && Send(*session, frame, mode);
}

// ---- Keep-alive and DoS decay ----

void NetworkServer::KeepAliveWork() {
  if (!running_flag_.load(std::memory_order_acquire)) return;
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
    table_.WalkBackwards(
        [&](Session& s) {
          const int left = s.keep_alive.load();
          if (left > 0) {
            s.keep_alive.store(left - 1);
            if (s.login_received) {
              const uint64_t id = s.BeginSend();
              if (pool_->AsyncSend(s.link(), s.conn(), wire, id) != sockpool::SendResult::kAccepted) {
                s.AbandonSend(id);
              }
            }
            return true;
          }
          std::lock_guard<std::mutex> sl(s.mu());
          return !s.logged_in;  // a logged-in session without ticks left goes
        },
        &dropped);
  }
  if (console_ == nullptr) return;
  for (const auto& s : dropped) {
    console::ConsoleController* console = console_;
    const uint32_t ref = s->ref();
    console->Post([console, ref] { console->HandleClientTimeout(ref); });
  }
}

void NetworkServer::DecayWork() {
  {
    std::lock_guard<std::mutex> lock(online_mu_);
    if (!running_ || !settings_.protect.dos_check) return;
  }
  counters_.Decay();
}

}  // namespace kex::gatekeep::server
