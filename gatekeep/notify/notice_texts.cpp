#include "gatekeep/notify/notice_texts.h"

#include "platform/text.h"

namespace kex::gatekeep::notify {

std::string LookupText(const TextLookup& lookup, const TextDef& def) {
  if (lookup) {
    std::string text = lookup(def.key);
    if (!text.empty()) return text;
  }
  return std::string(def.text);
}

std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args) {
  return platform::text::SubstituteArgs(format, args);
}

std::string NoticeMessage(const PASS_NOTIFY_INFO& info, const TextLookup& lookup) {
  const TextDef* def = nullptr;
  switch (info.noticeKind) {
    case kNoticeLogout:
      def = &kLogoutText;
      break;
    case kNoticeAbnormal:
      def = &kAbnormalText;
      break;
    default:
      return std::string();
  }
  return FormatText(LookupText(lookup, *def), {platform::text::FieldView(info.clientName),
                                                platform::text::FieldView(info.clientAddress)});
}

}  // namespace kex::gatekeep::notify
