// The notification window's handling of kWmDisconnectNotice, without the
// window: take the queue, add the rows, decide about popping up.
#pragma once

#include <cstddef>
#include <cstdint>

#include "gatekeep/notify/notice_list.h"
#include "gatekeep/notify/notice_queue.h"

namespace kex::gatekeep::notify {

struct NoticeHandling {
  std::size_t taken = 0;       // notices taken out of the queue
  std::size_t rows_added = 0;  // rows added to the list
  bool pop_up = false;         // show, center over the console, bring to top
};

// Handles one kWmDisconnectNotice. A message whose lParam is not
// kNoticesWaiting is ignored (nothing taken). Otherwise every queued notice
// is added to `list` in queue order, so the newest ends at row 0.
// REQUIRES: called on the thread that owns `list`.
NoticeHandling HandleDisconnectNotice(intptr_t lparam, NoticeQueue& queue, NoticeList& list,
                                      bool show_notify, bool window_visible);

}  // namespace kex::gatekeep::notify
