#include "gatekeep/notify/notice_queue.h"

namespace kex::gatekeep::notify {

void NoticeQueue::Push(const PASS_NOTIFY_INFO& info) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    pending_.push_back(info);
  }
  if (wake_) wake_();
}

std::vector<PASS_NOTIFY_INFO> NoticeQueue::TakeAll() {
  std::vector<PASS_NOTIFY_INFO> taken;
  {
    std::lock_guard<std::mutex> lock(mu_);
    taken.swap(pending_);  // leaves pending_ empty with no storage
  }
  return taken;
}

std::size_t NoticeQueue::size() const {
  std::lock_guard<std::mutex> lock(mu_);
  return pending_.size();
}

}  // namespace kex::gatekeep::notify
