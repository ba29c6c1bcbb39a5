// The server's work queues: the two login queues ordered by client version,
// and the request queue with the key record of each request beside it. Each
// item names the session it came from by its reference; frames are copied in
// and out by value.
//
// Thread-safety: every method is safe from any thread; each queue has its own
// lock (the login lock, the request lock).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <utility>

#include "gatekeep/protocol/frames.h"

namespace kex::gatekeep::server {

struct QueuedLogin {
  uint32_t session = 0;  // the reference of the session it came from
  protocol::PassData frame;
};

class LoginQueues {
 public:
  // Version 7031 and later at the end of the first queue; 7000-7030 at the
  // front of the second; older at its end.
  void Push(const QueuedLogin& login);
  // The first login of the first queue, else of the second; `more` tells
  // whether more than one login was queued when it was taken.
  std::optional<QueuedLogin> Take(bool* more);
  void Clear();

 private:
  std::mutex mu_;
  std::deque<QueuedLogin> first_;   // GUARDED_BY(mu_)
  std::deque<QueuedLogin> second_;  // GUARDED_BY(mu_)
};

struct QueuedRequest {
  uint32_t session = 0;  // the reference of the session it came from
  protocol::PassData frame;
  protocol::RsaKeyData key;  // the session's key data when the request arrived
};

class RequestQueue {
 public:
  void Push(const QueuedRequest& request);
  std::optional<QueuedRequest> Take(bool* more);
  void Clear();

 private:
  std::mutex mu_;
  std::deque<QueuedRequest> queue_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep::server
