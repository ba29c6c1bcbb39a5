#include "gatekeep/notify/notice_rules.h"

#include <gtest/gtest.h>

namespace kex::gatekeep::notify {
namespace {

TEST(NoticeRulesTest, PopUpOnlyForNewNoticesWithShowNotifyAndHiddenWindow) {
  struct Case {
    std::size_t taken;
    bool show_notify;
    bool visible;
    bool pop_up;
  };
  const Case cases[] = {
      {1, true, false, true},   {5, true, false, true},
      {1, true, true, false},   // already visible: neither moved nor raised
      {1, false, false, false}, {1, false, true, false},
      {0, true, false, false},  {0, false, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.taken << c.show_notify << c.visible);
    EXPECT_EQ(ShouldPopUp(c.taken, c.show_notify, c.visible), c.pop_up);
  }
}

TEST(NoticeRulesTest, WhichSessionEndsQueueANotice) {
  struct Case {
    const char* what;
    SessionEndFacts facts;
    bool queued;
  };
  const SessionEndFacts logout{true, false, 0, true, true, true};
  auto with = [&](auto change) {
    SessionEndFacts f = logout;
    change(f);
    return f;
  };
  const Case cases[] = {
      {"logout", logout, true},
      {"logout, service stopped", with([](auto& f) { f.service_running = false; }), false},
      {"closed before login", with([](auto& f) { f.close_lparam = 1; }), false},
      {"not in online table", with([](auto& f) { f.in_online_table = false; }), false},
      {"no directory record", with([](auto& f) { f.has_directory_record = false; }), false},
      {"record without tree item", with([](auto& f) { f.record_has_tree_item = false; }), false},
      {"timeout", SessionEndFacts{true, true, 0, false, false, false}, true},
      {"timeout, service stopped", SessionEndFacts{false, true, 0, true, true, true}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ShouldQueueNotice(c.facts), c.queued);
  }
}

}  // namespace
}  // namespace kex::gatekeep::notify
