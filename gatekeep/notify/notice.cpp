#include "gatekeep/notify/notice.h"

#include <cstring>

#include "platform/text.h"

namespace kex::gatekeep::notify {

PASS_NOTIFY_INFO FreshNotice(const platform::Clock& clock) {
  PASS_NOTIFY_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.noticeTime = platform::LocalNow(clock);
  return info;
}

PASS_NOTIFY_INFO MakeNotice(const platform::Clock& clock, NoticeKind kind,
                            std::string_view client_name, std::string_view client_address) {
  PASS_NOTIFY_INFO info = FreshNotice(clock);
  info.noticeKind = kind;
  platform::text::CopyToField(info.clientName, client_name);
  platform::text::CopyToField(info.clientAddress, client_address);
  return info;
}

}  // namespace kex::gatekeep::notify
