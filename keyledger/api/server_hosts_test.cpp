#include <cstring>
#include <vector>

#include "common/crypto/md5.h"
#include "keyledger/api/server_test_support.h"

namespace kex::keyledger::testing {
namespace {

using HostInfoTest = ServerTest;

int32_t Le32(const uint8_t* p) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | p[i];
  return static_cast<int32_t>(v);
}

KL_HOST_REQUEST Request(const std::string& id, const std::string& password, void* buffer, int32_t size) {
  KL_HOST_REQUEST r{};
  r.mode = 1;
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, password);
  r.size = size;
  r.buffer = buffer;
  return r;
}

std::vector<uint8_t> Entry(uint8_t fill) { return std::vector<uint8_t>(360, fill); }

TEST_F(HostInfoTest, PackageRoundTripWithDigest) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"d0", "d1", "d2"});
  for (int i = 0; i < 3; ++i) {
    const std::vector<uint8_t> e = Entry(static_cast<uint8_t>(0xA0 + i));
    ASSERT_EQ(Code(PassSendHostsInfo_S(0, e.data(), 360, n[i], 1)), PW_ERROR_OK);
  }
  AddAccount("op", "pw", kLevelUser);
  SetGroup(1, "g", {n[0], n[2]});
  Restrict("op", kDvrModeGroup, 1);

  KL_HOST_REQUEST ask = Request("op", "pw", nullptr, 0);
  ASSERT_EQ(Code(PassGetHostsInfo_S(0, &ask, nullptr)), PW_ERROR_OK);
  EXPECT_EQ(Value(ask.size), 2 * 360 + 33);

  std::vector<uint8_t> buffer(2 * 360 + 33 + 8, 0xEE);
  KL_HOST_REQUEST small = Request("op", "pw", buffer.data(), 2 * 360 + 32);
  EXPECT_EQ(Code(PassGetHostsInfo_S(0, &small, nullptr)), 0xFFEC);
  EXPECT_EQ(Value(small.size), 2 * 360 + 33);
  EXPECT_EQ(buffer[0], 0xEE);  // nothing written

  uint8_t digest[16] = {};
  KL_HOST_REQUEST full = Request("op", "pw", buffer.data(), static_cast<int32_t>(buffer.size()));
  ASSERT_EQ(Code(PassGetHostsInfo_S(0, &full, digest)), PW_ERROR_OK);
  const int32_t total = 2 * 360 + 33;
  EXPECT_EQ(Value(full.size), total);
  EXPECT_EQ(Le32(&buffer[0]), total);
  EXPECT_EQ(Le32(&buffer[4]), 33);
  EXPECT_EQ(Le32(&buffer[8]), 1);
  EXPECT_EQ(Le32(&buffer[12]), 2);
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 16, buffer.begin() + 32), std::vector<uint8_t>(16, 0));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 32, buffer.begin() + 392), Entry(0xA0));
  EXPECT_EQ(std::vector<uint8_t>(buffer.begin() + 392, buffer.begin() + 752), Entry(0xA2));
  const Result<crypto::Md5Digest> md5 = crypto::Md5(std::span<const uint8_t>(buffer.data(), total));
  ASSERT_TRUE(md5.ok());
  EXPECT_EQ(0, std::memcmp(md5->data(), digest, 16));

  KL_HOST_REQUEST again = Request("op", "pw", buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(Code(PassGetHostsInfo_S(0, &again, digest)), 0xFFEB);

  const std::vector<uint8_t> changed = Entry(0x55);
  ASSERT_EQ(Code(PassSendHostsInfo_S(0, changed.data(), 360, n[2], 1)), PW_ERROR_OK);
  KL_HOST_REQUEST after = Request("op", "pw", buffer.data(), static_cast<int32_t>(buffer.size()));
  EXPECT_EQ(Code(PassGetHostsInfo_S(0, &after, digest)), PW_ERROR_OK);
  EXPECT_EQ(buffer[392], 0x55);
}

TEST_F(HostInfoTest, RequestRefusals) {
  InitWithSupervisor();
  AddAccount("locked", "pw", kLevelUser, kFlagMustChange);
  AddAccount("off", "pw", kLevelUser);
  ASSERT_EQ(StoreResult::kOk, Store().WithStore([&](StoreBlock& b, StoreLists&) { b.records[FindIndex(b, "off")].disabled = 1; }));
  struct Case {
    const char* id;
    const char* password;
    int32_t mode;
    uint16_t expected;
  } cases[] = {
      {"admin", "wrong", 1, PW_ERROR_PASSWORD}, {"nobody", "pw", 1, PW_ERROR_PASSWORD},
      {"off", "pw", 1, PW_ERROR_DISABLED},      {"locked", "pw", 1, PW_ERROR_MUST_CHANGE},
      {"admin", "secret", 2, PW_ERROR_MODE},    {"admin", "secret", 1, PW_ERROR_OK},
  };
  for (const Case& c : cases) {
    KL_HOST_REQUEST r = Request(c.id, c.password, nullptr, 0);
    r.mode = c.mode;
    EXPECT_EQ(Code(PassGetHostsInfo_S(0, &r, nullptr)), c.expected) << c.id;
  }
  EXPECT_EQ(Code(PassGetHostsInfo_S(0, nullptr, nullptr)), PW_ERROR_PARAM);
}

TEST_F(HostInfoTest, StoreRefusesBadInputAndIgnoresOtherKinds) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"only"});
  const uint8_t bytes[4] = {1, 2, 3, 4};
  struct Case {
    const void* data;
    int length;
    int dvr;
    int kind;
    uint16_t expected;
  } cases[] = {
      {nullptr, 4, n[0], 1, PW_ERROR_PARAM}, {bytes, 0, n[0], 1, PW_ERROR_PARAM},
      {bytes, -4, n[0], 1, PW_ERROR_PARAM},  {bytes, 4, -1, 1, PW_ERROR_PARAM},
      {bytes, 4, n[0] + 1, 1, PW_ERROR_PARAM}, {bytes, 4, n[0], 3, PW_ERROR_PARAM},
      {bytes, 4, n[0], 2, PW_ERROR_OK},      {bytes, 4, n[0], 4, PW_ERROR_OK},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Code(PassSendHostsInfo_S(0, c.data, c.length, c.dvr, c.kind)), c.expected)
        << c.length << " " << c.dvr << " " << c.kind;
  }
  ASSERT_EQ(StoreResult::kOk, Store().ReadStore([&](const StoreBlock&, const StoreLists& lists) {
    EXPECT_TRUE(lists.dvrs[0].host_info.empty());
  }));
}

TEST_F(HostInfoTest, OversizedStoredEntryStillFitsTheSizeAsked) {
  InitWithSupervisor();
  const std::vector<int32_t> n = AddDvrs({"big"});
  const std::vector<uint8_t> big(1000, 7);
  ASSERT_EQ(Code(PassSendHostsInfo_S(0, big.data(), 1000, n[0], 1)), PW_ERROR_OK);
  KL_HOST_REQUEST ask = Request("admin", "secret", nullptr, 0);
  ASSERT_EQ(Code(PassGetHostsInfo_S(0, &ask, nullptr)), PW_ERROR_OK);
  EXPECT_EQ(Value(ask.size), 1000 + 33);
  std::vector<uint8_t> buffer(static_cast<std::size_t>(ask.size));
  KL_HOST_REQUEST get = Request("admin", "secret", buffer.data(), ask.size);
  EXPECT_EQ(Code(PassGetHostsInfo_S(0, &get, nullptr)), PW_ERROR_OK);
}

}  // namespace
}  // namespace kex::keyledger::testing
