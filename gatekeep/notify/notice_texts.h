// Texts of the notification window: the message of a notice, the list's
// column headers, the caption and the label, each with its language key,
// string-table number and built-in English text.
//
// Thread-safety: the functions are pure apart from calling the caller's
// language lookup.
#pragma once

#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>

#include "gatekeep/notify/notice.h"

namespace kex::gatekeep::notify {

// Language text of a key; an empty result means "use the built-in text"
// (also when no language table is loaded).
using TextLookup = std::function<std::string(std::string_view key)>;

struct TextDef {
  std::string_view key;
  int string_id;
  std::string_view text;
};

inline constexpr TextDef kLogoutText{"IDS_NOTIFY_DISCONNECT1", 2086,
                                     "%s(%s)\n\ndisconnected from server."};
inline constexpr TextDef kAbnormalText{"IDS_NOTIFY_DISCONNECT2", 2087,
                                       "%s(%s)\n\ndisconnected from server abnormally."};
inline constexpr TextDef kCaptionText{"IDD_NOTIFY", 152, "Disconnection Notification"};
inline constexpr TextDef kMaxLabelText{"IDC_MAX_1000", 1071, "Max: 1000 messages"};

struct ColumnDef {
  TextDef title;
  int width_px;
};
inline constexpr ColumnDef kNoticeColumns[3] = {
    {{"IDS_NF_LIST_01", 2131, "Time"}, 166},
    {{"IDS_NF_LIST_02", 2132, "Client Name"}, 120},
    {{"IDS_NF_LIST_03", 2133, "Message"}, 312},
};

// The text of `def` through `lookup`, or its built-in text when the lookup is
// empty or gives "".
std::string LookupText(const TextLookup& lookup, const TextDef& def);

// Replaces each "%s" of `format` in turn by the next of `args` ("" once they
// run out) and "%%" by "%"; any other character stays. Language files supply
// formats, so a format never reaches printf.
std::string FormatText(std::string_view format, std::initializer_list<std::string_view> args);

// The message of a notice: its kind's text formatted with clientName and
// clientAddress. Empty for a kind other than logout or abnormal.
std::string NoticeMessage(const PASS_NOTIFY_INFO& info, const TextLookup& lookup);

}  // namespace kex::gatekeep::notify
