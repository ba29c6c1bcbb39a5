#include "gatekeep/notify/notice_queue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/text.h"

namespace kex::gatekeep::notify {
namespace {

using platform::FakeClock;

FakeClock& TestClock() {
  static FakeClock clock(platform::TimePoint(std::chrono::hours(24 * 19000)));
  return clock;
}

TEST(NoticeQueueTest, TakeAllReturnsArrivalOrderAndEmptiesTheQueue) {
  NoticeQueue queue;
  queue.Push(MakeNotice(TestClock(), kNoticeLogout, "A", "1.1.1.1"));
  queue.Push(MakeNotice(TestClock(), kNoticeAbnormal, "B", "2.2.2.2"));
  auto taken = queue.TakeAll();
  ASSERT_EQ(taken.size(), 2u);
  EXPECT_STREQ(taken[0].clientName, "A");
  EXPECT_EQ(taken[1].noticeKind, kNoticeAbnormal);
  EXPECT_STREQ(taken[1].clientAddress, "2.2.2.2");
  EXPECT_EQ(queue.size(), 0u);
  EXPECT_TRUE(queue.TakeAll().empty());
}

TEST(NoticeQueueTest, WakeUpRunsOutsideTheLockAfterEachAppend) {
  // The wake-up takes the queue itself: it would deadlock if it ran under the
  // queue lock, and sees the new notice only if it runs after the append.
  NoticeQueue* self = nullptr;
  std::vector<std::string> seen;
  NoticeQueue queue([&] {
    for (const auto& info : self->TakeAll()) seen.emplace_back(info.clientName);
  });
  self = &queue;
  queue.Push(MakeNotice(TestClock(), kNoticeLogout, "A", "1.1.1.1"));
  queue.Push(MakeNotice(TestClock(), kNoticeLogout, "B", "1.1.1.1"));
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B"}));
}

TEST(NoticeQueueTest, ConcurrentProducersLoseNothingAndKeepEachOnesOrder) {
  constexpr int kProducers = 4;
  constexpr int kPerProducer = 3000;
  std::atomic<int> wakes{0};
  NoticeQueue queue([&] { wakes.fetch_add(1, std::memory_order_relaxed); });

  std::atomic<bool> done{false};
  std::vector<PASS_NOTIFY_INFO> collected;
  std::thread consumer([&] {
    while (true) {
      bool last = done.load();
      auto batch = queue.TakeAll();
      collected.insert(collected.end(), batch.begin(), batch.end());
      if (last) break;
      std::this_thread::yield();
    }
  });
  std::vector<std::thread> producers;
  for (int p = 0; p < kProducers; ++p) {
    producers.emplace_back([&queue, p] {
      for (int i = 0; i < kPerProducer; ++i) {
        queue.Push(MakeNotice(TestClock(), kNoticeLogout, "P" + std::to_string(p),
                              std::to_string(i)));
      }
    });
  }
  for (auto& t : producers) t.join();
  done = true;
  consumer.join();

  ASSERT_EQ(collected.size(), static_cast<std::size_t>(kProducers * kPerProducer));
  EXPECT_EQ(wakes.load(), kProducers * kPerProducer);
  std::vector<int> next(kProducers, 0);
  for (const auto& info : collected) {
    int p = std::stoi(std::string(platform::text::FieldView(info.clientName)).substr(1));
    ASSERT_GE(p, 0);
    ASSERT_LT(p, kProducers);
    ASSERT_EQ(std::stoi(std::string(platform::text::FieldView(info.clientAddress))), next[p]);
    ++next[p];
  }
}

}  // namespace
}  // namespace kex::gatekeep::notify
