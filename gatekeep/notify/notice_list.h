// The notification list: the rows the notification window shows, newest
// first, at most kMaxNoticeRows. The window mirrors this model into its
// report list; the model lives only in memory.
//
// Thread-safety: not thread-safe; owned and used by the console's window
// thread.
#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <string>

#include "gatekeep/notify/notice.h"
#include "gatekeep/notify/notice_texts.h"

namespace kex::gatekeep::notify {

inline constexpr std::size_t kMaxNoticeRows = 1000;

struct NoticeRow {
  std::string time;     // column 0: the notice time as local date and time
  std::string client;   // column 1: the client name
  std::string message;  // column 2: the message text
};

// Writes a notice time as date and time.
using TimeFormatter = std::function<std::string(const platform::SystemTime&)>;

// The default formatter: the time as a date-and-time value in the form of the
// process's LC_TIME locale ("%x %X"). Empty for a time whose fields are out
// of range.
std::string FormatNoticeTime(const platform::SystemTime& t);

class NoticeList {
 public:
  // `lookup` gives language texts (may be empty); `format_time` writes column
  // 0 (empty: FormatNoticeTime).
  explicit NoticeList(TextLookup lookup = {}, TimeFormatter format_time = {});

  // Adds `info` as the new row 0, dropping the last (oldest) row first when
  // the list is full. A notice whose message is empty adds no row. Returns
  // whether a row was added.
  bool Add(const PASS_NOTIFY_INFO& info);

  // Empties the list (the window does so when it is initialised).
  void Clear() { rows_.clear(); }

  std::size_t size() const { return rows_.size(); }
  // REQUIRES: i < size(). Row 0 is the newest.
  const NoticeRow& row(std::size_t i) const { return rows_[i]; }
  const std::deque<NoticeRow>& rows() const { return rows_; }

 private:
  TextLookup lookup_;
  TimeFormatter format_time_;
  std::deque<NoticeRow> rows_;  // front is row 0
};

}  // namespace kex::gatekeep::notify
