// When a disconnect notice is made and when the notification window shows
// itself, as plain functions of what the console knows at that moment.
//
// Thread-safety: pure functions.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kex::gatekeep::notify {

// What the console knows when a session ends.
struct SessionEndFacts {
  bool service_running = false;
  bool timeout = false;          // keep-alive timeout, else a close
  intptr_t close_lparam = 0;     // of a close: 0 after login, 1 before it
  bool in_online_table = false;  // the session was found in the online table
  bool has_directory_record = false;
  bool record_has_tree_item = false;
};

// Whether the session end queues a notice: a timeout always does while the
// service runs; a close only after login, for a session of the online table
// whose client has a directory record with a tree item.
bool ShouldQueueNotice(const SessionEndFacts& facts);

// Whether the window pops up (shown, centered over the console and brought
// to the top) after handling the queue: at least one notice was taken,
// "ShowNotify" is on and the window is hidden. A visible window is left where
// it is.
bool ShouldPopUp(std::size_t notices_taken, bool show_notify, bool window_visible);

// Whether the "View Notification" command is enabled (greyed while the
// service is stopped).
inline bool ViewNotificationEnabled(bool service_running) { return service_running; }

}  // namespace kex::gatekeep::notify
