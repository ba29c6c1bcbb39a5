#include "gatekeep/notify/notice_rules.h"

namespace kex::gatekeep::notify {

bool ShouldQueueNotice(const SessionEndFacts& f) {
  if (!f.service_running) return false;
  if (f.timeout) return true;
  return f.close_lparam == 0 && f.in_online_table && f.has_directory_record &&
         f.record_has_tree_item;
}

bool ShouldPopUp(std::size_t notices_taken, bool show_notify, bool window_visible) {
  return notices_taken > 0 && show_notify && !window_visible;
}

}  // namespace kex::gatekeep::notify
