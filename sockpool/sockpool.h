// Sockpool: the server's TCP connection library. A pool of I/O threads
// accepts connections on one or more listeners, cuts each connection's byte
// stream into frames and hands them to the connection's LinkCallback, and
// writes the frames the server queues with AsyncSend.
//
// Framing: every frame travels as a 4-byte little-endian length followed by
// exactly that many bytes; the lengths are 512, 1024 and 2048.
//
// Bounds: per connection one receive buffer of 4 + 2048 bytes, at most
// send_queue_limit bytes of queued frames, and frame_timeout for a frame that
// has begun to arrive; per listener at most max_connections connections.
//
// Threading: every method of Pool is safe from any thread, also from inside a
// callback (see CloseHandle for its one limit), except ~Pool, which must not
// run in a callback. Callbacks run on the pool's threads, any of them. The
// callbacks of one connection never run at the same time as each other; the
// listen callbacks of one listener neither. StopListen, CloseListen,
// CloseHandle and ~Pool wait for a callback they end that runs on another
// thread, so do not call them holding a lock that callback takes. Callbacks
// must not throw.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "platform/status.h"

namespace kex::sockpool {

using LinkHandle = uint32_t;  // a listener's handle; never 0
using ConnHandle = uint32_t;  // a connection's handle; never 0, unique in its pool (see README)

enum class SendResult { kAccepted = 0, kBusy = 1, kFailed = 2 };

// One per connection (the server's session). The pool holds a reference from
// OnNewConnect until OnClose has returned or CloseHandle drops it.
class LinkCallback {
 public:
  virtual ~LinkCallback() = default;
  // The connection is gone: the peer closed it, it failed (after OnError), it
  // broke the framing, its send queue overflowed, or Disconnect or CloseListen
  // shut it. Called once, and last, unless CloseHandle came first.
  virtual void OnClose() = 0;
  // One whole frame: `data` holds exactly `length` bytes (512, 1024 or 2048)
  // and is valid only during the call. For a length prefix of any other value
  // it is called once with data == nullptr and `length` = the announced
  // length; for a frame begun but not finished within frame_timeout, once with
  // data == nullptr and length 0. The pool then shuts the connection.
  virtual void OnReceive(const uint8_t* data, std::size_t length) = 0;
  // A frame accepted by AsyncSend was written to the socket (ok) or will never
  // be (the connection closed first). Called once per accepted frame, in the
  // order of AsyncSend, before OnClose.
  virtual void OnSendComplete(uint64_t send_id, bool ok) = 0;
  // A read or write error other than an orderly close; `code` is an errno
  // value (ENOBUFS: the send queue passed its limit). OnClose follows.
  virtual void OnError(int code) = 0;
};

class ListenCallback {
 public:
  virtual ~ListenCallback() = default;
  // A new connection. Return its session to keep it, nullptr to refuse it (the
  // pool closes it at once). `peer` is "address:port": an IPv4 peer, also on
  // the dual-stack socket, as dotted IPv4 ("10.0.0.5:50123"); an IPv6 peer in
  // its text form without brackets ("::1:50123"), so the address is the text
  // before the last ':'. The handles are valid from the call on: a Disconnect
  // or CloseHandle made during the call takes effect when it returns, and
  // frames queued during the call go out once it returns.
  virtual std::shared_ptr<LinkCallback> OnNewConnect(LinkHandle link, ConnHandle conn,
                                                     const std::string& peer) = 0;
  // Accepting failed (`code` an errno value, e.g. EMFILE); the listener tries
  // again shortly.
  virtual void OnListenError(int code) = 0;
};

struct ListenOptions {
  uint16_t port = 0;     // 0: any free port (tests); BoundPort() tells which
  std::string address;   // "" = any: dual-stack IPv6 with IPv4 mapped, else IPv4 any
  std::size_t max_connections = 12100;  // held at once; more are closed at accept, unannounced
  std::chrono::milliseconds frame_timeout{30000};  // a frame begun must complete within this
  std::size_t send_queue_limit = 256 * 1024;  // queued bytes per connection; beyond: dropped
  bool tcp_keepalive = true;  // SO_KEEPALIVE on accepted sockets, with the system's timing
};

struct PoolCore;

class Pool {
 public:
  // Starts `threads` I/O threads (1 to 64).
  static Result<std::unique_ptr<Pool>> Create(int threads);
  // Stops every listener, closes every connection without further callbacks,
  // waits for running callbacks and joins the threads; then drops the
  // references to the sessions. REQUIRES: not called from a callback.
  ~Pool();
  Pool(const Pool&) = delete;
  Pool& operator=(const Pool&) = delete;

  // Binds, listens and starts accepting. Fails with kInvalidArgument for a bad
  // address or option (max_connections 0, frame_timeout not positive,
  // send_queue_limit below one 2048-byte frame) and kIoError when the socket
  // cannot be bound (port in use, address not local). `callback` must outlive
  // the listener (until CloseListen or ~Pool returns).
  Result<LinkHandle> StartListen(ListenCallback& callback, const ListenOptions& options);
  // The port the listener was bound to; 0 for an unknown handle.
  uint16_t BoundPort(LinkHandle link) const;
  // No more new connections (the listening socket is closed); existing ones
  // stay. When it returns no listen callback of `link` is running or will run
  // (one it is called from finishes).
  void StopListen(LinkHandle link);
  // StopListen, then every connection of the listener is shut as by Disconnect
  // (OnClose follows for each) and the handle is gone.
  void CloseListen(LinkHandle link);

  // Queues one frame of 512, 1024 or 2048 bytes (the pool copies it and
  // prepends the length). kFailed, with nothing queued, for another length or
  // when the handles name no open connection (closed, closing, released).
  // kFailed also when the frame would take the queue past send_queue_limit:
  // the connection is then dropped (OnError(ENOBUFS), OnClose follow). Frames
  // of one connection go out in the order of their AsyncSend calls.
  // `send_id` comes back in OnSendComplete. Never returns kBusy.
  SendResult AsyncSend(LinkHandle link, ConnHandle conn, std::span<const uint8_t> frame,
                       uint64_t send_id);
  // Shuts the connection: no more frames are delivered, frames already queued
  // still go out (for at most frame_timeout), then the socket is closed and
  // OnClose follows, unless CloseHandle came first.
  void Disconnect(LinkHandle link, ConnHandle conn);
  // Releases the handles: when it returns, no callback of the connection is
  // running or will start, and the pool has dropped its reference to the
  // LinkCallback. To keep that promise it waits for a callback of the
  // connection running on another thread, and for the OnNewConnect that
  // announced the connection. Called from the connection's own callback (or
  // from that OnNewConnect), it does not wait: that call finishes, no other
  // follows, and the reference is dropped as the call returns. The connection
  // is shut as by Disconnect, without OnClose.
  // Do not call it while holding a lock those callbacks take, nor from another
  // connection's callback.
  void CloseHandle(LinkHandle link, ConnHandle conn);
  // Connections of the listener held now: accepted and not yet closed (one
  // shut by Disconnect or CloseHandle counts until its queued frames are out).
  std::size_t connection_count(LinkHandle link) const;

 private:
  explicit Pool(std::unique_ptr<PoolCore> core);
  std::unique_ptr<PoolCore> core_;
};

}  // namespace kex::sockpool
