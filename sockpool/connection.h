// Connection: one accepted TCP connection. It cuts the incoming byte stream
// into frames for its LinkCallback, writes the frames queued by AsyncSend,
// watches for a stalled frame, and closes by cause.
//
// Life: created by its listener for an accept, Reserve()d and registered,
// Start()ed once OnNewConnect has returned a session, closed exactly once by
// Finish() (or Abandon()ed when it never started). Handlers
// hold it by shared_ptr, so it outlives its last pending operation.
//
// Thread-safety: Queue(), RequestClose() and ReleaseCallbacks() are safe from
// any thread. Everything else runs on the connection's strand, which also runs
// all its callbacks, so they never overlap. The send queue and the state are
// guarded by mu_; the receive side belongs to the strand alone.
#pragma once

#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <asio/strand.hpp>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "sockpool/callback_slot.h"
#include "sockpool/frame_buffer.h"
#include "sockpool/sockpool.h"

namespace kex::sockpool::internal {

class Listener;

class Connection : public std::enable_shared_from_this<Connection> {
 public:
  using Strand = asio::strand<asio::io_context::executor_type>;

  // `socket` is a freshly accepted socket made on `strand`.
  Connection(PoolCore& core, std::shared_ptr<Listener> listener, Strand strand,
             asio::ip::tcp::socket socket);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Set once by PoolCore::Register, before the connection is shared.
  void set_handle(ConnHandle handle) { handle_ = handle; }
  ConnHandle handle() const { return handle_; }
  LinkHandle link() const;

  // Socket options for a freshly accepted socket; false when the peer is
  // already gone. Fills `peer` with "address:port".
  bool Prepare(std::string* peer);
  // Before the connection is registered: OnNewConnect counts as a call of
  // this connection's callbacks, so a CloseHandle from another thread waits
  // for it to return. Start() ends it.
  void Reserve();
  // Hands over the session OnNewConnect returned (nullptr: refused) and starts
  // reading on the strand. False when refused, or when the handles were
  // released during OnNewConnect (the session is then dropped).
  bool Start(std::shared_ptr<LinkCallback> session);
  // Closes a connection that never started (refused, released early).
  void Abandon();

  SendResult Queue(std::span<const uint8_t> frame, uint64_t send_id);
  // Disconnect: graceful close, OnClose follows.
  void RequestClose();
  // CloseHandle (and ~Pool): no callback runs after this returns (except the
  // caller's own, which finishes); the session is dropped.
  void ReleaseCallbacks();

 private:
  enum class State {
    kAccepted,  // waiting for OnNewConnect / Begin() on the strand
    kOpen,
    kDraining,  // closing: reading and discarding until the queued frames are out
    kClosed,
  };
  enum class Cause {
    kLocal,       // Disconnect, CloseHandle, CloseListen: let queued frames go out
    kPeer,        // orderly close by the peer
    kError,       // socket error (errno in the code)
    kProtocol,    // bad length or stalled frame (already reported)
    kOverflow,    // send queue limit
  };

  void Begin();  // on the strand, after Start()
  void StartRead();
  void OnRead(const std::error_code& ec, std::size_t n);
  void DeliverFrames();
  void WatchFrame(bool new_frame);
  void ArmTimer();
  void OnTimer(const std::error_code& ec);
  void StartWrite();
  void OnWrite(const std::error_code& ec, std::size_t n);
  void Flush();
  void Close(Cause cause, int code);
  void Finish(int error_code);

  PoolCore& core_;
  const std::shared_ptr<Listener> listener_;
  const std::chrono::milliseconds frame_timeout_;
  const std::size_t send_queue_limit_;
  ConnHandle handle_ = 0;

  Strand strand_;
  asio::ip::tcp::socket socket_;
  asio::steady_timer timer_;
  CallbackSlot<std::shared_ptr<LinkCallback>> slot_;

  // Strand only.
  FrameBuffer in_;
  bool finished_ = false;        // Finish() ran
  bool frame_pending_ = false;   // the held bytes begin a frame with a deadline
  bool timer_armed_ = false;     // a wait is pending; it expires at or before deadline_
  std::chrono::steady_clock::time_point deadline_;  // of the frame, or of the drain
  std::vector<uint8_t> writing_;       // the bytes of the write in flight
  std::vector<uint64_t> writing_ids_;  // their send ids
  std::vector<uint64_t> done_ids_;     // scratch for OnSendComplete

  // Set when a close is requested; stops the delivery of frames at once.
  std::atomic<bool> closing_{false};

  std::mutex mu_;
  State state_ = State::kAccepted;    // guarded by mu_
  Cause requested_ = Cause::kLocal;   // guarded by mu_: cause of a close requested off the strand
  bool write_active_ = false;         // guarded by mu_: a write or a Flush is under way
  std::vector<uint8_t> pending_;      // guarded by mu_: prefixed frames waiting for the next write
  std::vector<uint64_t> pending_ids_;  // guarded by mu_
  std::size_t queued_bytes_ = 0;      // guarded by mu_: pending_ plus writing_
};

}  // namespace kex::sockpool::internal
