#include <zlib.h>

#include <cstring>
#include <vector>

#include "keyledger/api/server_test_support.h"
#include "platform/clock.h"

namespace kex::keyledger::testing {
namespace {

constexpr std::size_t kList = 155512;

uint32_t Le32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return v;
}

// A fixed clock, so that two builds have the same build time.
class RecordingTest : public ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    Library::Get().SetClockForTesting(&clock_);
  }
  void TearDown() override {
    ServerTest::TearDown();
    Library::Get().SetClockForTesting(nullptr);
  }

  struct Package {
    std::vector<uint8_t> bytes;
    std::vector<uint8_t> list;
  };

  // Builds a package, checks its frame and returns it with its list inflated.
  Package Build(int32_t dvr, bool full, uint32_t expected_result = 0, const uint32_t* last = nullptr) {
    const void* data = nullptr;
    int length = 0;
    const uint32_t none[4] = {};
    const uint32_t* t = last ? last : none;
    EXPECT_EQ(PassUncoverAVIPassword_S(&data, &length, t[0], t[1], t[2], t[3], dvr, full ? 1 : 0),
              expected_result);
    Package p;
    if (data == nullptr) {
      ADD_FAILURE() << "no package";
      return p;
    }
    p.bytes.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    EXPECT_EQ(Le32(&p.bytes[0]), full ? 1u : 0u);
    EXPECT_EQ(Le32(&p.bytes[4]), 0u);
    EXPECT_EQ(Le32(&p.bytes[8]), static_cast<uint32_t>(dvr));
    EXPECT_EQ(Le32(&p.bytes[28]), kList);
    const uint32_t n = Le32(&p.bytes[32]);
    EXPECT_EQ(static_cast<std::size_t>(length), n + 40);
    const uint8_t header[10] = {0x1F, 0x8B, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x0B};
    EXPECT_EQ(0, std::memcmp(&p.bytes[36], header, sizeof header));
    EXPECT_EQ(Le32(&p.bytes[36 + n - 4]), kList);  // gzip trailer: input length

    p.list.assign(kList + 1, 0xEE);
    z_stream zs{};
    EXPECT_EQ(inflateInit2(&zs, 16 + 15), Z_OK);
    zs.next_in = &p.bytes[36];
    zs.avail_in = n;
    zs.next_out = p.list.data();
    zs.avail_out = static_cast<uInt>(p.list.size());
    EXPECT_EQ(inflate(&zs, Z_FINISH), Z_STREAM_END);  // also checks the CRC
    EXPECT_EQ(zs.total_out, kList);
    inflateEnd(&zs);
    p.list.resize(kList);
    return p;
  }

  platform::FakeClock clock_{platform::TimePoint{} + std::chrono::hours(24 * 365 * 50)};
};

TEST_F(RecordingTest, ListHoldsMaskDigestAndBitmapsOfTheAllowedAccounts) {
  InitWithSupervisor();
  AddAccount("alice", "Secret1", kLevelUser);   // profile with bit 0: in
  AddAccount("bob", "pw", kLevelUser);          // bit 0 clear: out
  AddAccount("carol", "pw", kLevelUser);        // disabled: out
  AddAccount("dan", "pw", kLevelUser);          // profile of another DVR: out
  AddAccount("eve", "pw5", kLevelUser);         // restricted to DVR 7: in
  AddAccount("far", "pw", kLevelUser);          // restricted to DVR 5000: in
  SetProfile("alice", 7, 0, 0x0001, 0x0004000300020001u);
  SetProfile("bob", 7, 0, 0x0002, 0xFF);
  SetProfile("carol", 7, 0, 0x0001, 0xFF);
  SetProfile("dan", 8, 0, 0x0001, 0xFF);
  SetProfile("eve", 7, 0, 0x0003, 0x00F0);
  SetProfile("far", 7, 0, 0x0001, 0x1);
  ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& b, StoreLists&) { b.records[FindIndex(b, "carol")].disabled = 1; }));
  Restrict("eve", kDvrModeOne, 7);
  Restrict("far", kDvrModeOne, 5000);

  const Package full = Build(7, true);
  const uint8_t* l = full.list.data();
  ASSERT_EQ(Le32(l), 1u);
  EXPECT_EQ(Le32(l + 4), 0u);
  ASSERT_EQ(Le32(l + 8), 3u);
  const uint8_t* alice = l + 12;
  EXPECT_EQ(Le32(alice), 1u);
  EXPECT_EQ(Le32(alice + 4), 2u);
  EXPECT_EQ(Le32(alice + 8), 3u);
  EXPECT_EQ(Le32(alice + 12), 4u);
  EXPECT_STREQ(reinterpret_cast<const char*>(alice + 16), "1de90521e17b82752e890e8fbde63880");  // "ALICE:SECRET1"
  EXPECT_EQ(std::vector<uint8_t>(alice + 49, alice + 52), std::vector<uint8_t>(3, 0));
  const uint8_t* eve = alice + 52;
  EXPECT_EQ(Le32(eve), 0xF0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(eve + 16), "e178c0ab80c99ebdd7c4f698e4c14ea1");  // "EVE:PW5"

  const uint8_t* bitmaps = l + 12 + 3 * 52;
  EXPECT_EQ(std::vector<uint8_t>(bitmaps, bitmaps + 1503), std::vector<uint8_t>(1503, 0xFF));  // mode 0
  EXPECT_EQ(bitmaps[1503], 0x80);                                                              // DVR 7
  EXPECT_EQ(bitmaps[1503 + 1], 0);
  EXPECT_EQ(bitmaps[2 * 1503 + 5000 / 8], 1u << (5000 % 8));
  const uint8_t* rest = bitmaps + 3 * 1503;
  EXPECT_EQ(std::vector<uint8_t>(rest, l + kList), std::vector<uint8_t>(l + kList - rest, 0));

  const Package shorter = Build(7, false);
  const uint8_t* s = shorter.list.data() + 12 + 3 * 52;
  EXPECT_EQ(std::vector<uint8_t>(s, s + 628), std::vector<uint8_t>(628, 0xFF));
  EXPECT_EQ(s[628], 0x80);
  EXPECT_EQ(std::vector<uint8_t>(s + 2 * 628, shorter.list.data() + kList),
            std::vector<uint8_t>(shorter.list.data() + kList - (s + 2 * 628), 0));  // DVR 5000: none
}

TEST_F(RecordingTest, AtMostOneHundredEntries) {
  InitWithSupervisor();
  ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& b, StoreLists& lists) {
    const AccountRecord model = b.records[1];
    for (int i = 0; i < 120; ++i) {
      AccountRecord& r = b.records[2 + i];
      r = model;
      platform::text::CopyToField(r.id, "acct" + std::to_string(i));
      ProfileTable t{};
      t.pages[11].fn = 1;
      t.pages[11].camera_mask = static_cast<uint64_t>(i);
      lists.profiles[ProfileKey(IdOf(r))]["3"] = t;
    }
    b.header.last_index = 121;
  }));
  const Package p = Build(3, true);
  ASSERT_EQ(Le32(p.list.data() + 8), 100u);
  EXPECT_EQ(Le32(p.list.data() + 12 + 99 * 52), 99u);  // index order: acct0 first
}

TEST_F(RecordingTest, SameBuildTimeAndFailures) {
  InitWithSupervisor();
  const Package first = Build(1, true);
  uint32_t words[4];
  std::memcpy(words, &first.bytes[12], sizeof words);
  Build(1, true, 11, words);  // nothing changed the clock
  clock_.Advance(std::chrono::seconds(2));
  Build(1, true, 0, words);

  const void* data = nullptr;
  int length = 0;
  EXPECT_EQ(Code(PassUncoverAVIPassword_S(nullptr, &length, 0, 0, 0, 0, 1, 1)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(PassUncoverAVIPassword_S(&data, nullptr, 0, 0, 0, 0, 1, 1)), PW_ERROR_PARAM);
  EXPECT_EQ(Code(PassUncoverAVIPassword()), PW_ERROR_NOT_LOCAL);
  EXPECT_EQ(PassGetVSPrivilege_S(), 0);
}

}  // namespace
}  // namespace kex::keyledger::testing
