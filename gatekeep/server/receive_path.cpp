// The receive path: what a session's frames become. Logins go to the login
// queues, requests of a logged-in session (and the echo) to the request
// queue, keep-alives are answered at once. A session whose login was not
// admitted gets nothing but the login, the echo and the keep-alive answered:
// any other request, like a frame of a wrong size, ends it unanswered.
#include <cstring>

#include "gatekeep/protocol/client_frame.h"
#include "gatekeep/server/network_server.h"

namespace kex::gatekeep::server {

using protocol::PassData;

namespace {

std::span<const uint8_t> Bytes(const PassData& frame) {
  return {reinterpret_cast<const uint8_t*>(&frame), sizeof frame};
}

// What the receive path reads of a session under its lock.
struct SessionView {
  bool logged_in = false;
  protocol::RsaKeyData key{};
};

SessionView ViewOf(Session& session) {
  std::lock_guard<std::mutex> lock(session.mu());
  return {session.logged_in, session.key};
}

}  // namespace

void NetworkServer::OnSessionClose(Session& session) { EndSession(session, EndCause::kPeerClosed); }

bool NetworkServer::OpenRequestPayload(const protocol::RsaKeyData& key, PassData& frame, uint8_t* data,
                                       std::size_t capacity) {
  if (frame.cryptFlag == 0 || key.key == 0) return true;
  if (frame.length <= 0 || static_cast<std::size_t>(frame.length) > capacity) return false;
  std::optional<std::vector<uint8_t>> plain =
      OpenPayload(key.key, std::span<const uint8_t>(data, static_cast<std::size_t>(frame.length)));
  const std::size_t cleared = capacity == protocol::kPayloadSize ? 300 : capacity;
  if (!plain || plain->size() > cleared) return false;
  std::memset(data, 0, cleared);
  std::memcpy(data, plain->data(), plain->size());
  frame.length = static_cast<int32_t>(plain->size());
  return true;
}

// A request whose payload does not open goes back at once with -7.
void NetworkServer::AnswerFailure(Session& session, PassData& frame) {
  frame.result = protocol::kResultFailure;
  frame.time = platform::LocalNow(clock_);
  Send(session, Bytes(frame));
  RefreshKeepAlive(session);
}

void NetworkServer::Queue(Session& session, PassData& frame, const protocol::RsaKeyData& key) {
  // The reference travels in the frame too: a reply keeps it as its crypt
  // flag where nothing seals the payload.
  frame.cryptFlag = static_cast<int32_t>(session.ref());
  requests_.Push(QueuedRequest{session.ref(), frame, key});
  request_worker_->Signal();
}

void NetworkServer::OnSessionFrame(Session& session, const uint8_t* data, std::size_t length) {
  const SessionView view = ViewOf(session);
  auto refuse = [&] {
    if (!view.logged_in) EndSession(session, EndCause::kRefused);
  };
  if (data == nullptr) {
    refuse();
    return;
  }
  protocol::ClientFrame f = protocol::ParseClientFrame(cipher_, std::span<const uint8_t>(data, length));
  PassData& d = f.data;
  switch (f.kind) {
    case protocol::FrameKind::kBadLength:
      refuse();
      return;
    case protocol::FrameKind::kDroppedUpload:
      return;
    case protocol::FrameKind::kTraffic:
      RefreshKeepAlive(session);
      return;
    case protocol::FrameKind::kUpload: {
      if (!view.logged_in) {
        refuse();
        return;
      }
      // The upload is the session's own, whatever handles the frame names.
      d.linkHandle = static_cast<int32_t>(session.link());
      d.connHandle = static_cast<int32_t>(session.conn());
      if (!OpenRequestPayload(view.key, d, f.upload.data(), f.upload.size())) {
        AnswerFailure(session, d);
        return;
      }
      {
        std::lock_guard<std::mutex> lock(session.mu());
        if (!session.upload) session.upload = std::make_unique<std::array<uint8_t, protocol::kUploadFrameSize>>();
        session.upload->fill(0);
        std::memcpy(session.upload->data(), f.upload.data(), f.upload.size());
      }
      d.length = 360;
      Queue(session, d, view.key);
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
      logins_.Push(QueuedLogin{session.ref(), d});
      login_worker_->Signal();
      break;
    case protocol::kCmdEcho:
      Queue(session, d, view.key);
      break;
    case protocol::kCmdKeepAlive: {
      PassData reply = d;
      reply.time = platform::LocalNow(clock_);
      reply.command = protocol::kCmdKeepAlive;
      Send(session, Bytes(reply));
      // The answer goes out before a session that never sent a login ends.
      if (!session.login_received) {
        EndSession(session, EndCause::kRefused);
        return;
      }
      break;
    }
    default:
      if (!view.logged_in) {
        refuse();
        return;
      }
      if (!OpenRequestPayload(view.key, d, d.payload, protocol::kPayloadSize)) {
        AnswerFailure(session, d);
        return;
      }
      Queue(session, d, view.key);
      break;
  }
  RefreshKeepAlive(session);
}

}  // namespace kex::gatekeep::server
