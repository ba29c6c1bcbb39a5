// The disconnect notice: the fixed record that the console's session-end
// handlers queue for the notification window, and how a fresh one is made.
//
// The record is packed and copied whole into and out of the queue; texts are
// NUL-terminated in fixed fields (see platform/text.h).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/clock.h"

namespace kex::gatekeep::notify {

static_assert(std::endian::native == std::endian::little,
              "notice records are laid out little-endian as they lie in memory");

// Window message posted to the notification window: notices are waiting.
// Posted with wParam 0 and lParam kNoticesWaiting.
inline constexpr uint32_t kWmDisconnectNotice = 1538;
inline constexpr intptr_t kNoticesWaiting = 1;

// What a notice reports.
enum NoticeKind : uint8_t {
  kNoticeNone = 0,        // a fresh record
  kNoticeLogout = 1,      // the client logged out
  kNoticeAbnormal = 2,    // the client missed its keep-alive
};

inline constexpr std::size_t kMaxNoticeNameLength = 32;
inline constexpr std::size_t kMaxNoticeAddressLength = 62;

#pragma pack(push, 1)
struct PASS_NOTIFY_INFO {
  uint8_t noticeKind;  // NoticeKind
  uint8_t reserved[15];
  char clientName[kMaxNoticeNameLength + 1];
  char clientAddress[kMaxNoticeAddressLength + 1];
  platform::SystemTime noticeTime;  // local time the record was made
};
#pragma pack(pop)
static_assert(sizeof(PASS_NOTIFY_INFO) == 128);
static_assert(offsetof(PASS_NOTIFY_INFO, noticeKind) == 0 &&
              offsetof(PASS_NOTIFY_INFO, reserved) == 1 &&
              offsetof(PASS_NOTIFY_INFO, clientName) == 16 &&
              offsetof(PASS_NOTIFY_INFO, clientAddress) == 49 &&
              offsetof(PASS_NOTIFY_INFO, noticeTime) == 112);

// A fresh record: all zero except noticeTime, the local time of `clock`.
PASS_NOTIFY_INFO FreshNotice(const platform::Clock& clock);

// A fresh record with its kind, name and address set. Name and address are
// cut to their fields (32 and 62 bytes, at a character boundary).
PASS_NOTIFY_INFO MakeNotice(const platform::Clock& clock, NoticeKind kind,
                            std::string_view client_name, std::string_view client_address);

}  // namespace kex::gatekeep::notify
