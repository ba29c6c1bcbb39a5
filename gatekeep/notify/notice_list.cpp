#include "gatekeep/notify/notice_list.h"

#include <ctime>

#include "platform/text.h"

namespace kex::gatekeep::notify {

std::string FormatNoticeTime(const platform::SystemTime& t) {
  // Going through the date value refuses out-of-range fields and rounds to
  // the whole second, as the date-and-time conversion of the list does.
  auto ole = platform::ToOleDate(t);
  if (!ole.ok()) return std::string();
  auto whole = platform::FromOleDate(*ole);
  if (!whole.ok()) return std::string();
  std::tm tm{};
  tm.tm_year = whole->year - 1900;
  tm.tm_mon = whole->month - 1;
  tm.tm_mday = whole->day;
  tm.tm_hour = whole->hour;
  tm.tm_min = whole->minute;
  tm.tm_sec = whole->second;
  tm.tm_wday = whole->day_of_week;
  tm.tm_isdst = -1;
  char buf[128];
  std::size_t n = std::strftime(buf, sizeof(buf), "%x %X", &tm);
  return std::string(buf, n);
}

NoticeList::NoticeList(TextLookup lookup, TimeFormatter format_time)
    : lookup_(std::move(lookup)),
      format_time_(format_time ? std::move(format_time) : TimeFormatter(FormatNoticeTime)) {}

bool NoticeList::Add(const PASS_NOTIFY_INFO& info) {
  std::string message = NoticeMessage(info, lookup_);
  if (message.empty()) return false;
  while (rows_.size() >= kMaxNoticeRows) rows_.pop_back();
  rows_.push_front(NoticeRow{format_time_(info.noticeTime),
                             std::string(platform::text::FieldView(info.clientName)),
                             std::move(message)});
  return true;
}

}  // namespace kex::gatekeep::notify
