#include "gatekeep/server/session.h"

#include <algorithm>

#include "gatekeep/server/network_server.h"

namespace kex::gatekeep::server {

void Session::OnClose() { server_.OnSessionClose(*this); }

void Session::OnReceive(const uint8_t* data, std::size_t length) { server_.OnSessionFrame(*this, data, length); }

void Session::OnError(int /*code*/) { server_.OnSessionError(*this); }

void Session::OnSendComplete(uint64_t send_id, bool /*ok*/) {
  {
    std::lock_guard<std::mutex> lock(send_mu_);
    completed_upto_ = std::max(completed_upto_, send_id);
    if (pending_ > 0) --pending_;
  }
  send_cv_.notify_all();
}

void Session::MarkClosed() {
  std::lock_guard<std::mutex> lock(mu_);
  closing = true;
  has_notifier = false;
  logged_in = false;
}

uint64_t Session::BeginSend() {
  std::lock_guard<std::mutex> lock(send_mu_);
  ++pending_;
  return ++next_send_;
}

void Session::AbandonSend(uint64_t /*id*/) {
  {
    std::lock_guard<std::mutex> lock(send_mu_);
    if (pending_ > 0) --pending_;
  }
  send_cv_.notify_all();
}

bool Session::WaitForSend(uint64_t id, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(send_mu_);
  return send_cv_.wait_for(lock, timeout, [&] { return completed_upto_ >= id; });
}

void Session::WaitSendsIdle(std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(send_mu_);
  send_cv_.wait_for(lock, timeout, [&] { return pending_ == 0; });
}

}  // namespace kex::gatekeep::server
