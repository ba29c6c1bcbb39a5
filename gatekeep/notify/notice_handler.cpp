#include "gatekeep/notify/notice_handler.h"

#include "gatekeep/notify/notice_rules.h"

namespace kex::gatekeep::notify {

NoticeHandling HandleDisconnectNotice(intptr_t lparam, NoticeQueue& queue, NoticeList& list,
                                      bool show_notify, bool window_visible) {
  NoticeHandling out;
  if (lparam != kNoticesWaiting) return out;
  const std::vector<PASS_NOTIFY_INFO> taken = queue.TakeAll();
  out.taken = taken.size();
  for (const PASS_NOTIFY_INFO& info : taken) {
    if (list.Add(info)) ++out.rows_added;
  }
  out.pop_up = ShouldPopUp(out.taken, show_notify, window_visible);
  return out;
}

}  // namespace kex::gatekeep::notify
