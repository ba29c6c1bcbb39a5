#include "gatekeep/notify/notice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "gatekeep/notify/notice_texts.h"

namespace kex::gatekeep::notify {
namespace {

using platform::FakeClock;

FakeClock MakeClock() {
  return FakeClock(platform::TimePoint(std::chrono::seconds(1714914123)));
}

TEST(NoticeTest, MakeNoticeZeroesAllButItsFieldsAndCutsLongTexts) {
  FakeClock clock = MakeClock();
  const std::string long_name(40, 'N');
  const std::string long_address(80, '7');
  PASS_NOTIFY_INFO info = MakeNotice(clock, kNoticeAbnormal, long_name, long_address);

  EXPECT_EQ(info.noticeKind, kNoticeAbnormal);
  for (uint8_t b : info.reserved) EXPECT_EQ(b, 0);
  EXPECT_EQ(std::string(info.clientName), std::string(32, 'N'));
  EXPECT_EQ(std::string(info.clientAddress), std::string(62, '7'));
  EXPECT_TRUE(info.noticeTime == platform::ToLocalSystemTime(clock.Now()));

  // A short text leaves the rest of its field zero.
  info = MakeNotice(clock, kNoticeLogout, "Cam1", "10.0.0.7");
  for (std::size_t i = 4; i < sizeof(info.clientName); ++i) EXPECT_EQ(info.clientName[i], 0);
  for (std::size_t i = 8; i < sizeof(info.clientAddress); ++i) EXPECT_EQ(info.clientAddress[i], 0);

  PASS_NOTIFY_INFO fresh = FreshNotice(clock);
  EXPECT_EQ(fresh.noticeKind, kNoticeNone);
  EXPECT_EQ(fresh.clientName[0], 0);
  EXPECT_EQ(fresh.clientAddress[0], 0);
}

TEST(NoticeTextTest, MessageByKindAndLanguage) {
  FakeClock clock = MakeClock();
  std::map<std::string, std::string, std::less<>> table;
  TextLookup lookup = [&](std::string_view key) {
    auto it = table.find(key);
    return it == table.end() ? std::string() : it->second;
  };
  struct Case {
    uint8_t kind;
    const char* language_text;  // for both keys; nullptr: no language text
    std::string expected;
  };
  const Case cases[] = {
      {1, nullptr, "Cam1(10.0.0.7)\n\ndisconnected from server."},
      {2, nullptr, "Cam1(10.0.0.7)\n\ndisconnected from server abnormally."},
      {0, nullptr, ""},
      {3, nullptr, ""},
      {255, "%s", ""},
      {1, "", "Cam1(10.0.0.7)\n\ndisconnected from server."},
      {2, "[%s] %s ist weg", "[Cam1] 10.0.0.7 ist weg"},
      // Formats come from a language file: anything but %s and %% stays.
      {1, "%s %d %n %s %s 100%%", "Cam1 %d %n 10.0.0.7  100%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << int(c.kind) << " " << (c.language_text ? c.language_text : "-"));
    table.clear();
    if (c.language_text) {
      table["IDS_NOTIFY_DISCONNECT1"] = c.language_text;
      table["IDS_NOTIFY_DISCONNECT2"] = c.language_text;
    }
    PASS_NOTIFY_INFO info = MakeNotice(clock, kNoticeNone, "Cam1", "10.0.0.7");
    info.noticeKind = c.kind;
    EXPECT_EQ(NoticeMessage(info, lookup), c.expected);
  }
}

TEST(NoticeTextTest, UnterminatedFieldsAreReadOnlyToTheirEnd) {
  PASS_NOTIFY_INFO info;
  std::memset(&info, 0, sizeof(info));
  info.noticeKind = kNoticeLogout;
  std::memset(info.clientName, 'N', sizeof(info.clientName));
  std::memset(info.clientAddress, 'A', sizeof(info.clientAddress));
  std::memset(&info.noticeTime, 'T', sizeof(info.noticeTime));
  EXPECT_EQ(NoticeMessage(info, {}),
            std::string(33, 'N') + "(" + std::string(63, 'A') + ")\n\ndisconnected from server.");
}

}  // namespace
}  // namespace kex::gatekeep::notify
