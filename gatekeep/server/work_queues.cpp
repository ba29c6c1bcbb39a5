#include "gatekeep/server/work_queues.h"

namespace kex::gatekeep::server {

void LoginQueues::Push(const QueuedLogin& login) {
  std::lock_guard<std::mutex> lock(mu_);
  if (login.frame.version >= protocol::kFirstQueueVersion) {
    first_.push_back(login);
  } else if (login.frame.version >= protocol::kSecureVersion) {
    second_.push_front(login);
  } else {
    second_.push_back(login);
  }
}

std::optional<QueuedLogin> LoginQueues::Take(bool* more) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::size_t queued = first_.size() + second_.size();
  *more = queued > 1;
  std::deque<QueuedLogin>& q = !first_.empty() ? first_ : second_;
  if (q.empty()) return std::nullopt;
  QueuedLogin out = q.front();
  q.pop_front();
  return out;
}

void LoginQueues::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  first_.clear();
  second_.clear();
}

void RequestQueue::Push(const QueuedRequest& request) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back(request);
}

std::optional<QueuedRequest> RequestQueue::Take(bool* more) {
  std::lock_guard<std::mutex> lock(mu_);
  *more = queue_.size() > 1;
  if (queue_.empty()) return std::nullopt;
  QueuedRequest out = queue_.front();
  queue_.pop_front();
  return out;
}

void RequestQueue::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.clear();
}

}  // namespace kex::gatekeep::server
