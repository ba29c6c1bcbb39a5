// Callbacks that record what the pool calls, for tests. A RecordingSession
// also notices contract breaches: two of its callbacks running at once, a
// callback after OnClose, and a callback after the test declared the session
// released (Forbid()).
//
// Thread-safety: every method is safe from any thread.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sockpool/sockpool.h"
#include "sockpool/testing/test_peer.h"

namespace kex::sockpool::testing {

struct SessionEvent {
  enum class Kind { kReceive, kBadFrame, kSendComplete, kError, kClose };
  Kind kind{};
  std::vector<uint8_t> data{};  // kReceive: the frame
  std::size_t length = 0;     // kReceive, kBadFrame: the length passed
  uint64_t send_id = 0;       // kSendComplete
  bool ok = false;            // kSendComplete
  int code = 0;               // kError
};

class RecordingSession : public LinkCallback {
 public:
  using Kind = SessionEvent::Kind;
  // Runs inside OnReceive for every whole frame, after it was recorded.
  using ReceiveHook = std::function<void(RecordingSession&, std::span<const uint8_t>)>;

  RecordingSession(LinkHandle link, ConnHandle conn, std::string peer, ReceiveHook hook)
      : link(link), conn(conn), peer(std::move(peer)), hook_(std::move(hook)) {}

  void OnClose() override {
    Guard guard(*this);
    Record({.kind = Kind::kClose});
    closed_ = true;
  }
  void OnReceive(const uint8_t* data, std::size_t length) override {
    Guard guard(*this);
    if (data == nullptr) {
      Record({.kind = Kind::kBadFrame, .length = length});
      return;
    }
    Record({.kind = Kind::kReceive, .data = {data, data + length}, .length = length});
    if (hook_) hook_(*this, std::span<const uint8_t>(data, length));
  }
  void OnSendComplete(uint64_t send_id, bool ok) override {
    Guard guard(*this);
    Record({.kind = Kind::kSendComplete, .send_id = send_id, .ok = ok});
  }
  void OnError(int code) override {
    Guard guard(*this);
    Record({.kind = Kind::kError, .code = code});
  }

  std::vector<SessionEvent> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  std::size_t count(Kind kind) const {
    std::lock_guard lock(mu_);
    std::size_t n = 0;
    for (const SessionEvent& e : events_) n += e.kind == kind;
    return n;
  }
  // The frames received, in order.
  std::vector<std::vector<uint8_t>> frames() const {
    std::vector<std::vector<uint8_t>> out;
    for (const SessionEvent& e : events()) {
      if (e.kind == Kind::kReceive) out.push_back(e.data);
    }
    return out;
  }
  // Waits until at least `n` events of `kind` arrived; false after kPeerWait.
  bool WaitForCount(Kind kind, std::size_t n) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kPeerWait, [&] {
      std::size_t seen = 0;
      for (const SessionEvent& e : events_) seen += e.kind == kind;
      return seen >= n;
    });
  }

  // From now on any callback is a breach.
  void Forbid() { forbidden_ = true; }
  // A callback ran at the same time as another, after OnClose, or after Forbid().
  bool overlapped() const { return overlapped_; }
  bool called_after_close() const { return after_close_; }
  bool called_after_forbid() const { return after_forbid_; }

  const LinkHandle link;
  const ConnHandle conn;
  const std::string peer;

 private:
  struct Guard {
    explicit Guard(RecordingSession& s) : s(s) {
      if (s.inside_.fetch_add(1) != 0) s.overlapped_ = true;
      if (s.closed_) s.after_close_ = true;
      if (s.forbidden_) s.after_forbid_ = true;
    }
    ~Guard() { s.inside_.fetch_sub(1); }
    RecordingSession& s;
  };

  void Record(SessionEvent event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
    changed_.notify_all();
  }

  const ReceiveHook hook_;
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::vector<SessionEvent> events_;  // guarded by mu_
  std::atomic<int> inside_{0};
  std::atomic<bool> closed_{false};
  std::atomic<bool> forbidden_{false};
  std::atomic<bool> overlapped_{false};
  std::atomic<bool> after_close_{false};
  std::atomic<bool> after_forbid_{false};
};

// Keeps every session it hands out (so a test can look at them after the pool
// dropped its references).
class RecordingListener : public ListenCallback {
 public:
  // Runs inside OnNewConnect after the session was made (when not refusing).
  using ConnectHook = std::function<void(LinkHandle, ConnHandle)>;

  std::shared_ptr<LinkCallback> OnNewConnect(LinkHandle link, ConnHandle conn,
                                             const std::string& peer) override {
    std::shared_ptr<RecordingSession> session;
    if (!refuse) session = std::make_shared<RecordingSession>(link, conn, peer, receive_hook);
    if (session && connect_hook) connect_hook(link, conn);
    std::lock_guard lock(mu_);
    ++offers_;
    if (session) sessions_.push_back(session);
    changed_.notify_all();
    return session;
  }
  void OnListenError(int) override { ++listen_errors; }

  // The session of the `index`-th accepted connection (from 0); nullptr when it
  // does not come within kPeerWait.
  std::shared_ptr<RecordingSession> WaitForSession(std::size_t index) const {
    std::unique_lock lock(mu_);
    if (!changed_.wait_for(lock, kPeerWait, [&] { return sessions_.size() > index; })) return nullptr;
    return sessions_[index];
  }
  // Waits until OnNewConnect was called `n` times; false after kPeerWait.
  bool WaitForOffers(std::size_t n) const {
    std::unique_lock lock(mu_);
    return changed_.wait_for(lock, kPeerWait, [&] { return offers_ >= n; });
  }
  std::size_t offers() const {
    std::lock_guard lock(mu_);
    return offers_;
  }
  std::vector<std::shared_ptr<RecordingSession>> sessions() const {
    std::lock_guard lock(mu_);
    return sessions_;
  }

  // Set these before the connections they concern arrive.
  std::atomic<bool> refuse{false};
  RecordingSession::ReceiveHook receive_hook;
  ConnectHook connect_hook;
  std::atomic<int> listen_errors{0};

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable changed_;
  std::size_t offers_ = 0;                                 // guarded by mu_
  std::vector<std::shared_ptr<RecordingSession>> sessions_;  // guarded by mu_
};

}  // namespace kex::sockpool::testing
