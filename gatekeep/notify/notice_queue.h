// The notification queue: notices in order of arrival, appended by producers
// and taken out all at once by the notification window.
//
// Thread-safety: every method is safe from any thread. `mu_` guards
// `pending_`. The wake-up callback runs after the lock is released, so it may
// take the queue's content itself.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "gatekeep/notify/notice.h"

namespace kex::gatekeep::notify {

class NoticeQueue {
 public:
  // Called once after each append, outside the lock; the console posts
  // kWmDisconnectNotice (wParam 0, lParam kNoticesWaiting) from it. May be
  // empty. It must be safe from every producer thread.
  using WakeFn = std::function<void()>;

  explicit NoticeQueue(WakeFn wake = {}) : wake_(std::move(wake)) {}
  NoticeQueue(const NoticeQueue&) = delete;
  NoticeQueue& operator=(const NoticeQueue&) = delete;

  // Appends a copy of `info`, then calls the wake-up callback.
  void Push(const PASS_NOTIFY_INFO& info);

  // Everything queued, oldest first; the queue is left empty with its
  // storage freed.
  std::vector<PASS_NOTIFY_INFO> TakeAll();

  // Number of notices waiting (a snapshot).
  std::size_t size() const;

 private:
  const WakeFn wake_;
  mutable std::mutex mu_;
  std::vector<PASS_NOTIFY_INFO> pending_;  // GUARDED_BY(mu_)
};

}  // namespace kex::gatekeep::notify
