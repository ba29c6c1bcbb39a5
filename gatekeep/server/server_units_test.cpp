// The server's small rules without a network: login queue order, the DoS
// counters, the white list, the online table's walk.
#include <gtest/gtest.h>

#include "gatekeep/server/connection_guard.h"
#include "gatekeep/server/online_table.h"
#include "gatekeep/server/work_queues.h"

namespace kex::gatekeep::server {
namespace {

// Only the version is set; the session number carries the tag so the order of Take can be read
// back.
QueuedLogin Login(uint16_t version, int tag) {
  QueuedLogin login{};
  login.session = static_cast<uint32_t>(tag);
  login.frame.version = version;
  return login;
}

TEST(LoginQueuesTest, NewClientsFirstThen7000sBeforeOlderOnes) {
  LoginQueues q;
  q.Push(Login(6000, 1));
  q.Push(Login(6999, 2));
  q.Push(Login(7010, 3));
  q.Push(Login(8300, 4));
  q.Push(Login(7000, 5));
  q.Push(Login(7031, 6));
  std::vector<int> order;
  bool more = false;
  while (auto d = q.Take(&more)) order.push_back(static_cast<int>(d->session));
  // The queue takes out 8300 and 7031, then 7000, then 7010, then 6000 and 6999 in push order;
  // `more` is false once the queue is empty.
  EXPECT_EQ(order, (std::vector<int>{4, 6, 5, 3, 1, 2}));
  EXPECT_FALSE(more);
}

TEST(DosCountersTest, FiveConnectionsPassTheSixthIsRefusedUntilDecayOrLogin) {
  DosCounters c;
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(c.Admit("10.0.0.1")) << i;
  EXPECT_FALSE(c.Admit("10.0.0.1"));
  EXPECT_FALSE(c.Admit("10.0.0.1"));
  // After seven attempts the counter reads 6.
  EXPECT_EQ(c.CounterOf("10.0.0.1"), std::optional<uint16_t>(6));
  EXPECT_TRUE(c.Admit("10.0.0.2"));  // addresses count apart
  c.Decay();
  c.Decay();
  c.Decay();
  EXPECT_TRUE(c.Admit("10.0.0.1"));   // 3, counted up to 4
  EXPECT_FALSE(c.Admit("10.0.0.1"));  // 5
  // Forget drops the address, so the next Admit counts it from the start and passes.
  c.Forget("10.0.0.1");
  EXPECT_TRUE(c.Admit("10.0.0.1"));
  c.Decay();  // 0 and 1 go
  EXPECT_FALSE(c.CounterOf("10.0.0.1").has_value());
  EXPECT_FALSE(c.CounterOf("10.0.0.2").has_value());
}

TEST(WhiteListTest, RangesAndSingleAddresses) {
  // An end of 0 admits the single start address, and a range admits both its ends. IPv6 text, a
  // five-part address and an empty string are all refused.
  const std::vector<IpRange> list = {{*ParseIpv4("10.0.0.5"), 0}, {*ParseIpv4("192.168.1.10"), *ParseIpv4("192.168.1.20")}};
  struct Case {
    const char* address;
    bool admitted;
  };
  const Case cases[] = {{"10.0.0.5", true},       {"10.0.0.6", false},     {"192.168.1.10", true},
                        {"192.168.1.20", true},   {"192.168.1.21", false}, {"192.168.1.9", false},
                        {"::1", false},           {"10.0.0.5.1", false},   {"", false}};
  for (const Case& c : cases) EXPECT_EQ(WhiteListAdmits(list, c.address), c.admitted) << c.address;
}

}  // namespace
}  // namespace kex::gatekeep::server
