#include "gatekeep/server/work_queues.h"

namespace kex::gatekeep::server {

void LoginQueues::Push(const protocol::PassData& login) {
  std::lock_guard<std::mutex> lock(mu_);
  if (login.version >= protocol::kFirstQueueVersion) {
    first_.push_back(login);
  } else if (login.version >= protocol::kSecureVersion) {
    second_.push_front(login);
  } else {
    second_.push_back(login);
  }
}

std::optional<protocol::PassData> LoginQueues::Take(bool* more) {
  std::lock_guard<std::mutex> lock(mu_);
  const std::size_t queued = first_.size() + second_.size();
  *more = queued > 1;
  std::deque<protocol::PassData>& q = !first_.empty() ? first_ : second_;
  if (q.empty()) return std::nullopt;
  protocol::PassData out = q.front();
  q.pop_front();
  return out;
}

void LoginQueues::Clear() {
  std::lock_guard<std::mutex> lock(mu_);
  first_.clear();
  second_.clear();
}

void RequestQueue::Push(const protocol::PassData& frame, const protocol::RsaKeyData& key) {
  std::lock_guard<std::mutex> lock(mu_);
  queue_.push_back({frame, key});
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
