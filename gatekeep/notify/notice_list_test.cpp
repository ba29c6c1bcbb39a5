#include "gatekeep/notify/notice_list.h"

#include <gtest/gtest.h>

#include <string>

#include "gatekeep/notify/notice_handler.h"

namespace kex::gatekeep::notify {
namespace {

using platform::FakeClock;

class NoticeListTest : public ::testing::Test {
 protected:
  // A logout notice of client "C<n>" made one second after the previous one.
  PASS_NOTIFY_INFO Next(int n, NoticeKind kind = kNoticeLogout) {
    clock_.Advance(std::chrono::seconds(1));
    return MakeNotice(clock_, kind, "C" + std::to_string(n), "10.0.0.1");
  }
  static std::string Name(int n) { return "C" + std::to_string(n); }

  FakeClock clock_{platform::TimePoint(std::chrono::hours(24 * 19000))};
};

TEST_F(NoticeListTest, NewestFirstWithTheirColumns) {
  std::vector<platform::SystemTime> formatted;
  NoticeList list({}, [&](const platform::SystemTime& t) {
    formatted.push_back(t);
    return std::to_string(t.second);
  });
  PASS_NOTIFY_INFO first = Next(1);
  PASS_NOTIFY_INFO second = Next(2, kNoticeAbnormal);
  ASSERT_TRUE(list.Add(first));
  ASSERT_TRUE(list.Add(second));

  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.row(0).client, "C2");
  EXPECT_EQ(list.row(0).message, "C2(10.0.0.1)\n\ndisconnected from server abnormally.");
  EXPECT_EQ(list.row(0).time, std::to_string(second.noticeTime.second));
  EXPECT_EQ(list.row(1).client, "C1");
  EXPECT_EQ(list.row(1).message, "C1(10.0.0.1)\n\ndisconnected from server.");
  ASSERT_EQ(formatted.size(), 2u);
  EXPECT_TRUE(formatted[0] == first.noticeTime);
}

TEST_F(NoticeListTest, FullListDropsItsOldestRow) {
  struct Case {
    int added;
    std::size_t rows;
    int newest;
    int oldest;
  };
  const Case cases[] = {
      {999, 999, 999, 1},
      {1000, 1000, 1000, 1},
      {1001, 1000, 1001, 2},
      {2500, 1000, 2500, 1501},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.added);
    NoticeList list({}, [](const platform::SystemTime&) { return std::string("t"); });
    for (int n = 1; n <= c.added; ++n) ASSERT_TRUE(list.Add(Next(n)));
    ASSERT_EQ(list.size(), c.rows);
    EXPECT_EQ(list.row(0).client, Name(c.newest));
    EXPECT_EQ(list.row(list.size() - 1).client, Name(c.oldest));
    for (std::size_t i = 1; i < list.size(); ++i) {
      ASSERT_EQ(list.row(i - 1).client, Name(c.newest - static_cast<int>(i - 1)));
    }
  }
}

TEST_F(NoticeListTest, NoticeWithoutMessageAddsNothingAndDropsNothing) {
  NoticeList list({}, [](const platform::SystemTime&) { return std::string("t"); });
  for (int n = 1; n <= 1000; ++n) ASSERT_TRUE(list.Add(Next(n)));
  EXPECT_FALSE(list.Add(Next(5000, kNoticeNone)));
  PASS_NOTIFY_INFO odd = Next(5001);
  odd.noticeKind = 9;
  EXPECT_FALSE(list.Add(odd));
  ASSERT_EQ(list.size(), 1000u);
  EXPECT_EQ(list.row(0).client, "C1000");
  EXPECT_EQ(list.row(999).client, "C1");
}

TEST(NoticeTimeTest, DefaultFormatWritesDateAndTimeOrNothingForBadFields) {
  platform::SystemTime t{2024, 5, 0, 6, 13, 2, 3, 600};
  std::string text = FormatNoticeTime(t);
  // The process runs in the "C" locale here: "%x %X" is MM/DD/YY HH:MM:SS.
  EXPECT_EQ(text, "05/06/24 13:02:03");

  platform::SystemTime bad[] = {
      {2024, 13, 0, 1, 0, 0, 0, 0},
      {2024, 4, 0, 31, 0, 0, 0, 0},
      {2024, 1, 0, 1, 24, 0, 0, 0},
      {0, 0, 0, 0, 0, 0, 0, 0},
  };
  for (const auto& b : bad) EXPECT_EQ(FormatNoticeTime(b), "");
}

TEST_F(NoticeListTest, HandlingTakesTheWholeQueueOldestFirst) {
  NoticeQueue queue;
  NoticeList list({}, [](const platform::SystemTime&) { return std::string("t"); });
  queue.Push(Next(1));
  queue.Push(Next(2, kNoticeNone));
  queue.Push(Next(3, kNoticeAbnormal));

  // Any lParam but 1 is ignored and the notices stay queued.
  for (intptr_t lparam : {intptr_t{0}, intptr_t{2}, intptr_t{-1}}) {
    NoticeHandling h = HandleDisconnectNotice(lparam, queue, list, true, false);
    EXPECT_EQ(h.taken, 0u);
    EXPECT_FALSE(h.pop_up);
  }
  EXPECT_EQ(queue.size(), 3u);
  EXPECT_EQ(list.size(), 0u);

  NoticeHandling h = HandleDisconnectNotice(kNoticesWaiting, queue, list, true, false);
  EXPECT_EQ(h.taken, 3u);
  EXPECT_EQ(h.rows_added, 2u);
  EXPECT_TRUE(h.pop_up);
  EXPECT_EQ(queue.size(), 0u);
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list.row(0).client, "C3");
  EXPECT_EQ(list.row(1).client, "C1");

  // A second message for an already emptied queue neither adds nor pops up.
  h = HandleDisconnectNotice(kNoticesWaiting, queue, list, true, false);
  EXPECT_EQ(h.taken, 0u);
  EXPECT_FALSE(h.pop_up);

  // With "ShowNotify" off the list still fills while the window stays hidden.
  queue.Push(Next(4));
  h = HandleDisconnectNotice(kNoticesWaiting, queue, list, false, false);
  EXPECT_EQ(h.rows_added, 1u);
  EXPECT_FALSE(h.pop_up);
  EXPECT_EQ(list.row(0).client, "C4");
}

}  // namespace
}  // namespace kex::gatekeep::notify
