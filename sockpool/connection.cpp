#include "sockpool/connection.h"

#include <asio/post.hpp>
#include <asio/write.hpp>
#include <cassert>
#include <cerrno>
#include <utility>

#include "sockpool/listener.h"
#include "sockpool/pool_core.h"

namespace kex::sockpool::internal {
namespace {

// A write buffer that grew past this during a burst is given back afterwards,
// so an idle connection keeps two small buffers at most.
constexpr std::size_t kKeptWriteCapacity = 16 * 1024;

std::string PeerText(const asio::ip::tcp::endpoint& endpoint) {
  asio::ip::address address = endpoint.address();
  if (address.is_v6() && address.to_v6().is_v4_mapped()) {
    address = asio::ip::make_address_v4(asio::ip::v4_mapped, address.to_v6());
  }
  return address.to_string() + ":" + std::to_string(endpoint.port());
}

}  // namespace

Connection::Connection(PoolCore& core, std::shared_ptr<Listener> listener, Strand strand,
                       asio::ip::tcp::socket socket)
    : core_(core),
      listener_(std::move(listener)),
      frame_timeout_(listener_->options().frame_timeout),
      send_queue_limit_(listener_->options().send_queue_limit),
      strand_(std::move(strand)),
      socket_(std::move(socket)),
      timer_(strand_) {}

Connection::~Connection() = default;

LinkHandle Connection::link() const { return listener_->handle(); }

bool Connection::Prepare(std::string* peer) {
  std::error_code ec;
  const asio::ip::tcp::endpoint remote = socket_.remote_endpoint(ec);
  if (ec) return false;
  socket_.set_option(asio::ip::tcp::no_delay(true), ec);
  if (listener_->options().tcp_keepalive) socket_.set_option(asio::socket_base::keep_alive(true), ec);
  *peer = PeerText(remote);
  return true;
}

void Connection::Reserve() { slot_.Reserve(); }

bool Connection::Start(std::shared_ptr<LinkCallback> session) {
  const bool refused = session == nullptr;
  if (!slot_.Install(std::move(session)) || refused) return false;
  asio::post(strand_, [self = shared_from_this()] { self->Begin(); });
  return true;
}

void Connection::Abandon() {
  {
    std::lock_guard lock(mu_);
    state_ = State::kClosed;
    closing_.store(true, std::memory_order_release);
    pending_.clear();
    pending_ids_.clear();
    queued_bytes_ = 0;
  }
  finished_ = true;
  std::error_code ignored;
  socket_.close(ignored);
}

void Connection::Begin() {
  bool flush = false;
  bool close = false;
  Cause cause;
  {
    std::lock_guard lock(mu_);
    if (state_ != State::kAccepted) return;
    state_ = State::kOpen;
    close = closing_.load(std::memory_order_relaxed);
    cause = requested_;
    if (!pending_.empty()) {  // queued during OnNewConnect
      assert(writing_.empty());
      write_active_ = true;
      writing_.swap(pending_);
      writing_ids_.swap(pending_ids_);
      flush = true;
    }
  }
  if (flush) StartWrite();
  StartRead();
  if (close) Close(cause, cause == Cause::kOverflow ? ENOBUFS : 0);
}

SendResult Connection::Queue(std::span<const uint8_t> frame, uint64_t send_id) {
  const std::size_t bytes = kLengthPrefixSize + frame.size();
  bool flush = false;
  bool drop = false;
  {
    std::lock_guard lock(mu_);
    if (closing_.load(std::memory_order_relaxed)) return SendResult::kFailed;
    if (queued_bytes_ + bytes > send_queue_limit_) {
      // A peer that does not read would make us hold its replies for ever.
      closing_.store(true, std::memory_order_release);
      requested_ = Cause::kOverflow;
      if (state_ != State::kOpen) return SendResult::kFailed;  // Begin() drops it
      drop = true;
    } else {
      uint8_t prefix[kLengthPrefixSize];
      PutLengthPrefix(prefix, static_cast<uint32_t>(frame.size()));
      pending_.insert(pending_.end(), prefix, prefix + kLengthPrefixSize);
      pending_.insert(pending_.end(), frame.begin(), frame.end());
      pending_ids_.push_back(send_id);
      queued_bytes_ += bytes;
      if (state_ == State::kOpen && !write_active_) {
        write_active_ = true;
        flush = true;
      }
    }
  }
  if (drop) {
    asio::post(strand_, [self = shared_from_this()] { self->Close(Cause::kOverflow, ENOBUFS); });
    return SendResult::kFailed;
  }
  // One write at a time; frames queued meanwhile go out together in the next.
  if (flush) asio::post(strand_, [self = shared_from_this()] { self->Flush(); });
  return SendResult::kAccepted;
}

void Connection::RequestClose() {
  {
    std::lock_guard lock(mu_);
    if (closing_.load(std::memory_order_relaxed)) return;
    closing_.store(true, std::memory_order_release);
    requested_ = Cause::kLocal;
    if (state_ != State::kOpen) return;  // an accepted one is closed by Begin()
  }
  asio::post(strand_, [self = shared_from_this()] { self->Close(Cause::kLocal, 0); });
}

void Connection::ReleaseCallbacks() {
  slot_.Close();
  RequestClose();
}

// ---- Receiving (strand) ----

void Connection::StartRead() {
  const std::span<uint8_t> space = in_.Space();
  socket_.async_read_some(asio::buffer(space.data(), space.size()),
                          [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
                            self->OnRead(ec, n);
                          });
}

void Connection::OnRead(const std::error_code& ec, std::size_t n) {
  if (finished_) return;
  if (ec) {
    if (ec == asio::error::operation_aborted) return;
    if (ec == asio::error::eof) {
      Close(Cause::kPeer, 0);
    } else {
      Close(Cause::kError, ec.value());
    }
    return;
  }
  if (closing_.load(std::memory_order_acquire)) {
    // Shutting down: frames are no longer delivered, but reading on keeps the
    // peer's bytes from turning our close into a reset.
    in_.Clear();
    StartRead();
    return;
  }
  in_.Commit(n);
  DeliverFrames();
}

void Connection::DeliverFrames() {
  bool consumed = false;
  bool bad = false;
  if (LinkCallback* session = slot_.Enter()) {
    for (;;) {
      const FrameBuffer::Piece piece = in_.Next();
      if (piece.kind == FrameBuffer::Piece::Kind::kNeedMore) break;
      if (piece.kind == FrameBuffer::Piece::Kind::kBadLength) {
        bad = true;
        session->OnReceive(nullptr, piece.length);
        break;
      }
      consumed = true;
      session->OnReceive(piece.data, piece.length);
      if (closing_.load(std::memory_order_acquire) || slot_.closed()) break;
    }
    slot_.Leave();
  } else {
    in_.Clear();  // released: nothing is delivered any more
  }
  if (bad) {
    Close(Cause::kProtocol, 0);
    return;
  }
  if (closing_.load(std::memory_order_acquire)) {
    in_.Clear();
  } else {
    WatchFrame(consumed);
  }
  StartRead();
}

// A frame begun must be complete within frame_timeout. One timer wait at a
// time: it never expires after deadline_ (deadlines only move later), and when
// it fires early it waits again for the current deadline.
void Connection::WatchFrame(bool new_frame) {
  if (in_.empty()) {
    frame_pending_ = false;
    return;
  }
  if (!frame_pending_ || new_frame) {
    deadline_ = std::chrono::steady_clock::now() + frame_timeout_;
    frame_pending_ = true;
  }
  ArmTimer();
}

void Connection::ArmTimer() {
  if (timer_armed_) return;
  timer_armed_ = true;
  timer_.expires_at(deadline_);
  timer_.async_wait([self = shared_from_this()](const std::error_code& ec) { self->OnTimer(ec); });
}

void Connection::OnTimer(const std::error_code& ec) {
  timer_armed_ = false;
  if (finished_ || ec == asio::error::operation_aborted) return;
  bool draining;
  {
    std::lock_guard lock(mu_);
    draining = state_ == State::kDraining;
  }
  if (!draining && (!frame_pending_ || closing_.load(std::memory_order_acquire))) return;
  if (std::chrono::steady_clock::now() < deadline_) {
    ArmTimer();
    return;
  }
  if (draining) {  // the peer did not take the queued frames in time
    Finish(0);
    return;
  }
  if (LinkCallback* session = slot_.Enter()) {
    session->OnReceive(nullptr, 0);
    slot_.Leave();
  }
  Close(Cause::kProtocol, 0);
}

// ---- Sending (strand) ----

void Connection::Flush() {
  if (finished_) return;
  {
    std::lock_guard lock(mu_);
    if (state_ == State::kClosed) return;
    assert(writing_.empty() && writing_ids_.empty());
    writing_.swap(pending_);
    writing_ids_.swap(pending_ids_);
  }
  StartWrite();
}

void Connection::StartWrite() {
  asio::async_write(socket_, asio::buffer(writing_),
                    [self = shared_from_this()](const std::error_code& ec, std::size_t n) {
                      self->OnWrite(ec, n);
                    });
}

void Connection::OnWrite(const std::error_code& ec, std::size_t n) {
  if (finished_) return;
  if (ec) {
    Close(Cause::kError, ec.value());
    return;
  }
  done_ids_.swap(writing_ids_);
  writing_.clear();
  if (writing_.capacity() > kKeptWriteCapacity) std::vector<uint8_t>().swap(writing_);
  bool more;
  bool draining;
  {
    std::lock_guard lock(mu_);
    queued_bytes_ -= n;
    more = !pending_.empty();
    if (more) {
      writing_.swap(pending_);
      writing_ids_.swap(pending_ids_);
    } else {
      write_active_ = false;
    }
    draining = state_ == State::kDraining;
  }
  if (more) StartWrite();
  if (LinkCallback* session = slot_.Enter()) {
    for (const uint64_t id : done_ids_) {
      session->OnSendComplete(id, true);
      if (slot_.closed()) break;
    }
    slot_.Leave();
  }
  done_ids_.clear();
  if (draining && !more) Finish(0);
}

// ---- Closing (strand) ----

void Connection::Close(Cause cause, int code) {
  if (finished_) return;
  bool drain = false;
  {
    std::lock_guard lock(mu_);
    closing_.store(true, std::memory_order_release);
    if (cause == Cause::kLocal) {
      if (state_ == State::kDraining) return;
      if (write_active_ || !pending_.empty()) {
        state_ = State::kDraining;
        drain = true;
      }
    }
  }
  if (drain) {  // let the queued frames go out first, for at most frame_timeout
    in_.Clear();
    frame_pending_ = false;
    deadline_ = std::chrono::steady_clock::now() + frame_timeout_;
    ArmTimer();
    return;
  }
  Finish(cause == Cause::kError || cause == Cause::kOverflow ? code : 0);
}

void Connection::Finish(int error_code) {
  if (finished_) return;
  finished_ = true;
  std::vector<uint64_t> failed;
  {
    std::lock_guard lock(mu_);
    state_ = State::kClosed;
    closing_.store(true, std::memory_order_release);
    failed.swap(writing_ids_);  // the write in flight, if any, is cut off
    failed.insert(failed.end(), pending_ids_.begin(), pending_ids_.end());
    pending_.clear();
    pending_ids_.clear();
    queued_bytes_ = 0;
  }
  // Counted out before the socket closes, so a peer that sees the close finds
  // its place free. writing_ stays: an aborted write may still refer to it.
  core_.ForgetHandle(*this);
  listener_->Departed();
  std::error_code ignored;
  timer_.cancel();
  socket_.close(ignored);

  if (LinkCallback* session = slot_.Enter()) {
    bool stop = false;
    if (error_code != 0) {
      session->OnError(error_code);
      stop = slot_.closed();
    }
    for (std::size_t i = 0; i < failed.size() && !stop; ++i) {
      session->OnSendComplete(failed[i], false);
      stop = slot_.closed();
    }
    if (!stop) session->OnClose();
    slot_.Leave();
  }
  slot_.Close();  // the pool's reference to the session ends here
}

}  // namespace kex::sockpool::internal
