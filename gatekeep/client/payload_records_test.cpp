/*
 * Unit tests of the reply readers and the upload builder. They check that counts taken from the
 * wire are bounded and that text fields are cut to size. Each input is built by hand with memcpy
 * at the offsets the records document.
 */
#include "gatekeep/client/payload_records.h"

#include <gtest/gtest.h>

#include <cstring>

namespace kex::gatekeep::client {
namespace {

// A copy of a value, for checks of fields of packed records (a reference
// to such a field may be misaligned).
template <class T>
T Val(T v) {
  return v;
}

using protocol::PassData;

// Set i carries camera_mask i + 1, so the last set read has a mask equal to the number of sets
// read (5 in the length-bounded case). A negative count, or a length shorter than the 208-byte
// record, must give no sets.
TEST(PayloadRecordsTest, PrivilegeExSetsAreBoundedByCountRoomAndLength) {
  struct Case {
    int32_t count;
    int32_t length;
    std::size_t sets;
  } const cases[] = {
      {12, 208 + 8 * 12, 12},  // as the server sends them
      {12, 208 + 8 * 5, 5},    // the length says fewer
      {20, 208 + 8 * 20, 16},  // the server makes room for 16 only
      {-1, 208 + 8 * 4, 0},   {3, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    PassData reply{};
    PrivilegeExQuery record{};
    record.count = c.count;
    std::memcpy(reply.payload, &record, sizeof record);
    for (std::size_t i = 0; i < kPrivilegeExCapacity; ++i) reply.payload[208 + 8 * i] = static_cast<uint8_t>(i + 1);
    reply.length = c.length;
    const PrivilegeExShort out = ReadPrivilegeExShort(reply);
    ASSERT_EQ(out.sets.size(), c.sets);
    if (!out.sets.empty()) {
      EXPECT_EQ(out.sets.back().camera_mask, c.sets);
    }
  }
}

// A zero digest, then a zero head whose count field at offset 12 says `claimed`, then `held`
// zeroed entries.
std::vector<uint8_t> HostsStream(int32_t claimed, std::size_t held) {
  std::vector<uint8_t> stream(16 + kHostsPackageHead + held * sizeof(HostsEntry), 0);
  std::memcpy(stream.data() + 16 + 12, &claimed, sizeof claimed);
  return stream;
}

TEST(PayloadRecordsTest, HostsStreamMustHoldTheEntriesItClaims) {
  EXPECT_TRUE(ReadHostsStream({}).ok()) << "an empty stream: nothing allocated";
  EXPECT_TRUE(ReadHostsStream(std::vector<uint8_t>(16, 1)).ok()) << "a digest alone";
  EXPECT_EQ(ReadHostsStream(std::vector<uint8_t>(10, 1)).status().code(), Status::Code::kCorruption);
  // A digest and a 20-byte package, which is shorter than the 32-byte head.
  EXPECT_EQ(ReadHostsStream(std::vector<uint8_t>(16 + 20, 0)).status().code(), Status::Code::kCorruption);
  EXPECT_EQ(ReadHostsStream(HostsStream(3, 2)).status().code(), Status::Code::kCorruption);
  EXPECT_EQ(ReadHostsStream(HostsStream(-1, 2)).status().code(), Status::Code::kCorruption);
  auto two = ReadHostsStream(HostsStream(2, 2));
  ASSERT_TRUE(two.ok());
  EXPECT_EQ(two->entries.size(), 2u);
}

TEST(PayloadRecordsTest, UploadFrameCarriesAtMostItsDataArea) {
  const SessionIdentity session{
      .link_handle = 1, .conn_handle = 2, .dvr_id = 3, .version = 7000, .name = std::string(40, 'n')};
  const std::vector<uint8_t> full(protocol::kUploadDataSize, 0xEE);
  auto frame = BuildUploadFrame(session, 0, 0, full, platform::SystemTime{});
  ASSERT_TRUE(frame.ok());
  // The last byte of a full data area arrives intact, and a 40-character name is cut to its field.
  EXPECT_EQ(Val(frame->data[protocol::kUploadDataSize - 1]), 0xEE);
  EXPECT_EQ(std::strlen(frame->name), sizeof frame->name - 1) << "the name is cut inside its field";
  EXPECT_EQ(Val(frame->reserved[0]), 0);
  EXPECT_FALSE(BuildUploadFrame(session, 0, 0, std::vector<uint8_t>(protocol::kUploadDataSize + 1), {}).ok());
}

}  // namespace
}  // namespace kex::gatekeep::client
