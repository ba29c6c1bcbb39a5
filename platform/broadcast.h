// Machine-wide broadcast messages among the processes of a data root, the
// stand-in for registered window messages sent to every top-level window.
//
// A message name is registered once and gets an id in 0xC000-0xFFFF that is
// the same in every process of the root (names compare without regard to
// case). Send() delivers (message, wparam, lparam) to every open receiver of
// the root, the sender's own included. Delivery is asynchronous and best
// effort, like a posted message: a receiver whose queue is full misses it.
//
// Receivers are datagram sockets; a receiver accepts only messages from its
// own user, root, or (with a shared group) members of the root's group, so
// another user cannot forge a notice.
//
// Thread-safety: RegisterMessage and Send are safe from any thread. A
// BroadcastReceiver is used by one thread at a time; a BroadcastListener
// runs its callback on its own thread.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "platform/data_root.h"
#include "platform/status.h"

namespace kex::platform {

struct BroadcastMessage {
  uint32_t message;
  uint64_t wparam;
  int64_t lparam;
  pid_t sender;
};

// The id of `name`; registers it on first use.
Result<uint32_t> RegisterMessage(const DataRoot& root, std::string_view name);

// Sends to every receiver of the root; returns how many accepted it.
Result<int> Broadcast(const DataRoot& root, uint32_t message, uint64_t wparam, int64_t lparam);

class BroadcastReceiver {
 public:
  static Result<std::unique_ptr<BroadcastReceiver>> Open(const DataRoot& root);
  ~BroadcastReceiver();
  BroadcastReceiver(const BroadcastReceiver&) = delete;
  BroadcastReceiver& operator=(const BroadcastReceiver&) = delete;

  // Readable (poll) while a message waits.
  int fd() const { return fd_; }
  // The next message, waiting up to `timeout` (negative: no limit); nullopt
  // on time-out.
  std::optional<BroadcastMessage> Receive(std::chrono::milliseconds timeout);

 private:
  BroadcastReceiver(int fd, std::string marker, std::optional<gid_t> group);
  int fd_;
  std::string marker_;
  std::optional<gid_t> group_;
};

// A receiver with its own thread that calls `callback` for every message
// until the listener is destroyed.
class BroadcastListener {
 public:
  using Callback = std::function<void(const BroadcastMessage&)>;
  static Result<std::unique_ptr<BroadcastListener>> Start(const DataRoot& root, Callback callback);
  ~BroadcastListener();  // stops and joins the thread

 private:
  BroadcastListener(std::unique_ptr<BroadcastReceiver> receiver, int stop_fd, Callback callback);
  void Run();

  std::unique_ptr<BroadcastReceiver> receiver_;
  int stop_fd_;  // eventfd that wakes the thread to stop
  Callback callback_;
  std::thread thread_;
};

}  // namespace kex::platform
