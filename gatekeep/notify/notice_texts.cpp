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
  std::string out;
  out.reserve(format.size() + 64);
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    if (format[i] == '%' && i + 1 < format.size()) {
      if (format[i + 1] == 's') {
        if (next != args.end()) out.append(*next++);
        ++i;
        continue;
      }
      if (format[i + 1] == '%') {
        out.push_back('%');
        ++i;
        continue;
      }
    }
    out.push_back(format[i]);
  }
  return out;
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
