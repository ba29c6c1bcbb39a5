#include <gtest/gtest.h>

#include <cstring>

#include "keyledger/store/payload_io.h"
#include "keyledger/store/payload_reader.h"
#include "keyledger/store/payload_writer.h"
#include "keyledger/store/registry_copy_test_store.h"

namespace kex::keyledger {
namespace {

using testing::MakeEmail;
using testing::MakeSampleStore;
using testing::PatternTable;
using testing::SampleStore;

constexpr std::size_t kSampleImage = 6680 + 4 * 1072;  // last index 3
// Offsets of the sections in the payload of the sample store.
constexpr std::size_t kDvrAt = 12 + kSampleImage;
constexpr std::size_t kDvrSize = 44 + 3 * 40;
constexpr std::size_t kGroupAt = kDvrAt + 4 + kDvrSize;
constexpr std::size_t kGroupSize = 56 + (52 + 2 * 4) + 52;
constexpr std::size_t kDigestAt = kGroupAt + 4 + kGroupSize;
constexpr std::size_t kEmailAt = kDigestAt + 4 + 16;
constexpr std::size_t kProfileAt = kEmailAt + 4 + 2 * 2580;

int32_t I32At(const std::vector<uint8_t>& b, std::size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  return v;
}
void SetI32(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }

bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }

std::vector<uint8_t> SamplePayload(SampleStore& s, int32_t revision = kCurrentRevision) {
  Result<std::vector<uint8_t>> p = BuildPayload(*s.block, s.lists, revision);
  EXPECT_TRUE(p.ok()) << p.status().ToString();
  return p.ok() ? *p : std::vector<uint8_t>{};
}

TEST(PayloadTest, WriterLaysOutEverySection) {
  SampleStore s = MakeSampleStore();
  s.lists.groups[0].members = {1, 0};                       // written ascending
  s.lists.profiles["NOBODY"] = {{"0", PatternTable(9)}};  // no account: not written
  const std::vector<uint8_t> b = SamplePayload(s);

  EXPECT_EQ(I32At(b, 0), kCurrentRevision);
  EXPECT_EQ(I32At(b, 4), kPayloadFormat);
  EXPECT_EQ(I32At(b, 8), static_cast<int32_t>(kSampleImage));
  EXPECT_TRUE(SameBytes(&b[12], s.block.get(), 72));
  EXPECT_EQ(I32At(b, kDvrAt), static_cast<int32_t>(kDvrSize));
  EXPECT_EQ(I32At(b, kDvrAt + 4), 3);
  StoredDvr dvr;
  std::memcpy(&dvr, &b[kDvrAt + 8 + 40], sizeof(dvr));
  EXPECT_EQ(dvr.in_use, 1);
  EXPECT_STREQ(dvr.name, "back");
  EXPECT_EQ(dvr.number, 1);

  EXPECT_EQ(I32At(b, kGroupAt), static_cast<int32_t>(kGroupSize));
  EXPECT_EQ(I32At(b, kGroupAt + 4), 2);
  const std::size_t item = kGroupAt + 8;
  EXPECT_EQ(I32At(b, item), 60);
  EXPECT_EQ(b[item + 4], 1);
  EXPECT_STREQ(reinterpret_cast<const char*>(&b[item + 5]), "yard");
  EXPECT_EQ(I32At(b, item + 40), 7);
  EXPECT_EQ(I32At(b, item + 44), 2);
  EXPECT_EQ(I32At(b, item + 48), 0);
  EXPECT_EQ(I32At(b, item + 52), 1);
  EXPECT_EQ(I32At(b, item + 60), 52);  // the second, empty group

  EXPECT_EQ(I32At(b, kDigestAt), 16);
  EXPECT_TRUE(SameBytes(&b[kDigestAt + 4], s.lists.digest.data(), 16));
  EXPECT_EQ(I32At(b, kEmailAt), 2);
  EXPECT_TRUE(SameBytes(&b[kEmailAt + 4], &s.lists.emails[0], sizeof(EmailEntry)));

  // Profiles: accounts in record order, each account's profiles in map order.
  EXPECT_EQ(I32At(b, kProfileAt), 7);
  const char* expected[][2] = {{"GUEST", "0"}, {"GUEST", "1"}, {"ALICE", "0"}, {"ALICE", "1"},
                               {"BOB", "2"},   {"ADMIN", "0"}, {"ADMIN", "1"}};
  for (int i = 0; i < 7; ++i) {
    const std::size_t at = kProfileAt + 4 + 866 * static_cast<std::size_t>(i);
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at]), expected[i][0]) << i;
    EXPECT_STREQ(reinterpret_cast<const char*>(&b[at + 33]), expected[i][1]) << i;
  }
  const std::size_t tail = kProfileAt + 4 + 7 * 866;
  ASSERT_EQ(b.size(), tail + 8);
  for (std::size_t i = tail; i < b.size(); ++i) {
    EXPECT_EQ(b[i], 0);
  }
}

TEST(PayloadTest, ReaderGivesBackWhatTheWriterWrote) {
  SampleStore s = MakeSampleStore();
  const std::vector<uint8_t> b = SamplePayload(s, 24);
  Result<DecodedPayload> d = ParsePayload(StorageVersion::k83, b);
  ASSERT_TRUE(d.ok()) << d.status().ToString();
  EXPECT_EQ(d->revision, 24);
  EXPECT_EQ(d->format, kPayloadFormat);
  ASSERT_EQ(d->image.records.size(), 4u);
  EXPECT_TRUE(SameBytes(&d->image.header, &s.block->header, sizeof(StoreHeader)));
  EXPECT_TRUE(SameBytes(d->image.records.data(), s.block->records, 4 * sizeof(AccountRecord)));
  ASSERT_EQ(d->lists.dvrs.size(), 3u);
  EXPECT_EQ(d->lists.dvrs[2].name, "old");
  EXPECT_FALSE(d->lists.dvrs[2].in_use);
  ASSERT_EQ(d->lists.groups.size(), 2u);
  EXPECT_EQ(d->lists.groups[0].members, (std::vector<int32_t>{0, 1}));
  EXPECT_FALSE(d->lists.groups[1].in_use);
  EXPECT_EQ(d->lists.digest, s.lists.digest);
  ASSERT_EQ(d->lists.emails.size(), 2u);
  EXPECT_TRUE(SameBytes(&d->lists.emails[1], &s.lists.emails[1], sizeof(EmailEntry)));
  ASSERT_EQ(d->lists.profiles.size(), 4u);
  EXPECT_TRUE(SameBytes(&d->lists.profiles["BOB"]["2"], &s.lists.profiles["BOB"]["2"], sizeof(ProfileTable)));
}

// A payload built field by field, for the layouts the writer no longer makes.
struct HandPayload {
  int32_t revision = kCurrentRevision;
  int32_t format = kPayloadFormat;
  std::size_t dvr_spare = 40;
  std::size_t group_item_spare = 4;
  std::size_t digest_size = 16;
  bool emails = true;
  std::size_t email_size = sizeof(EmailEntry);
  bool profiles = true;

  std::vector<uint8_t> Build() const {
    SampleStore s = MakeSampleStore();
    s.block->header.last_index = 0;
    ByteWriter w;
    w.I32(revision);
    w.I32(format);
    w.I32(7752);
    w.Bytes(s.block.get(), 7752);
    w.I32(static_cast<int32_t>(4 + 40 + dvr_spare));
    w.I32(1);
    StoredDvr dvr{1, "front", 5};
    w.Struct(dvr);
    w.Zeros(dvr_spare);
    const std::size_t item = 48 + 4 + group_item_spare;
    w.I32(static_cast<int32_t>(4 + item + 52));
    w.I32(1);
    w.I32(static_cast<int32_t>(item));
    w.Struct(uint8_t{1});
    char name[35] = "yard";
    w.Struct(name);
    w.I32(7);
    w.I32(1);
    w.I32(5);
    w.Zeros(group_item_spare);
    w.Zeros(52);
    if (format >= kFirstDigestFormat) {
      w.I32(static_cast<int32_t>(digest_size));
      for (std::size_t i = 0; i < digest_size; ++i) w.Struct(static_cast<uint8_t>(i + 1));
    }
    if (emails) {
      w.I32(1);
      std::vector<uint8_t> entry(email_size, 0);
      std::memcpy(entry.data(), "Guest", 5);
      std::memcpy(entry.data() + 66, "guest@example.com", 17);
      entry[email_size == 340 ? 326 : 2566] = 1;
      w.Bytes(entry.data(), entry.size());
    }
    if (profiles) {
      w.I32(1);
      char id[33] = "GUEST";
      char pname[33] = "5";
      w.Struct(id);
      w.Struct(pname);
      w.Struct(PatternTable(3));
    }
    w.Zeros(8);
    return std::move(w.bytes());
  }
};

TEST(PayloadTest, ReadsTheLayoutsOfEarlierRevisionsAndFormats) {
  struct Case {
    const char* what;
    HandPayload payload;
    bool ok;
    std::size_t emails;
    std::size_t profiles;
  };
  auto with = [](auto change) {
    HandPayload p;
    change(p);
    return p;
  };
  const Case cases[] = {
      {"current", {}, true, 1, 1},
      {"sizes from the size fields", with([](HandPayload& p) {
         p.dvr_spare = 100;
         p.group_item_spare = 12;
         p.digest_size = 20;
       }),
       true, 1, 1},
      {"format 3 has no digest", with([](HandPayload& p) { p.format = 3; }), true, 1, 1},
      {"revision 19 keeps 340-byte entries", with([](HandPayload& p) {
         p.revision = 19;
         p.email_size = 340;
       }),
       true, 1, 1},
      {"revision 25 without profiles", with([](HandPayload& p) {
         p.revision = 25;
         p.profiles = false;
       }),
       true, 1, 0},
      {"revision 18 has no e-mail section", with([](HandPayload& p) {
         p.revision = 18;
         p.emails = false;
         p.profiles = false;
       }),
       true, 0, 0},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> bytes = c.payload.Build();
    Result<DecodedPayload> d = ParsePayload(StorageVersion::k83, bytes);
    ASSERT_EQ(d.ok(), c.ok) << c.what << ": " << d.status().ToString();
    if (!d.ok()) continue;
    ASSERT_EQ(d->lists.dvrs.size(), 1u) << c.what;
    EXPECT_EQ(d->lists.dvrs[0].number, 5) << c.what;
    ASSERT_EQ(d->lists.groups.size(), 1u) << c.what;
    EXPECT_EQ(d->lists.groups[0].members, std::vector<int32_t>{5}) << c.what;
    ASSERT_EQ(d->lists.emails.size(), c.emails) << c.what;
    if (c.emails == 1) {
      EXPECT_STREQ(d->lists.emails[0].text, "guest@example.com") << c.what;
      EXPECT_EQ(d->lists.emails[0].enabled, 1) << c.what;
    }
    EXPECT_EQ(d->lists.profiles.size(), c.profiles) << c.what;
    if (c.payload.format >= 4) {
      EXPECT_EQ(d->lists.digest[15], 16) << c.what;
    }
  }
}

TEST(PayloadTest, CurrentRevisionWithoutProfileSectionIsRefused) {
  HandPayload p;
  p.profiles = false;
  std::vector<uint8_t> bytes = p.Build();
  bytes.resize(bytes.size() - 8);  // no tail to take a count from
  EXPECT_FALSE(ParsePayload(StorageVersion::k83, bytes).ok());
  p.revision = 25;
  bytes = p.Build();
  bytes.resize(bytes.size() - 8);
  EXPECT_TRUE(ParsePayload(StorageVersion::k83, bytes).ok());
}

TEST(PayloadTest, EveryTruncationIsRefused) {
  SampleStore s = MakeSampleStore();
  s.block->header.last_index = 1;
  s.lists.profiles.erase("BOB");
  s.lists.profiles.erase("ADMIN");
  const std::vector<uint8_t> b = SamplePayload(s);
  // The 8 zero bytes at the end carry nothing.
  for (std::size_t len = 0; len + 8 < b.size(); ++len) {
    Result<DecodedPayload> d = ParsePayload(StorageVersion::k83, std::span<const uint8_t>(b.data(), len));
    ASSERT_FALSE(d.ok()) << "accepted a payload cut to " << len << " of " << b.size() << " bytes";
  }
}

TEST(PayloadTest, InconsistentFieldsAreRefused) {
  struct Case {
    const char* what;
    std::size_t at;
    int32_t value;
  };
  const Case cases[] = {
      {"image size one more", 8, static_cast<int32_t>(kSampleImage + 1)},
      {"image size beyond the payload", 8, 0x7FFFFFF0},
      {"negative image size", 8, -1},
      {"last index beyond the image", 12, 4},
      {"last index beyond capacity", 12, 20001},
      {"negative DVR section", kDvrAt, -4},
      {"DVR section beyond the payload", kDvrAt, 0x7FFFFFF0},
      {"DVR count beyond its section", kDvrAt + 4, 5},
      {"huge DVR count", kDvrAt + 4, 0x40000000},
      {"negative DVR count", kDvrAt + 4, -1},
      {"group count beyond its section", kGroupAt + 4, 9},
      {"group item size below its own field", kGroupAt + 8, 3},
      {"group item too small for its members", kGroupAt + 8, 52},
      {"group item beyond its section", kGroupAt + 8, 4000},
      {"member count beyond the item", kGroupAt + 8 + 44, 4},
      {"negative member count", kGroupAt + 8 + 44, -2},
      {"digest beyond the payload", kDigestAt, 0x10000000},
      {"e-mail count beyond the payload", kEmailAt, 5},
      {"huge e-mail count", kEmailAt, 0x7FFFFFFF},
      {"profile count beyond the payload", kProfileAt, 8},
  };
  SampleStore s = MakeSampleStore();
  const std::vector<uint8_t> good = SamplePayload(s);
  ASSERT_TRUE(ParsePayload(StorageVersion::k83, good).ok());
  for (const Case& c : cases) {
    std::vector<uint8_t> b = good;
    SetI32(b, c.at, c.value);
    EXPECT_FALSE(ParsePayload(StorageVersion::k83, b).ok()) << c.what;
  }
}

TEST(PayloadTest, WriterRefusesABlockWithAnImpossibleLastIndex) {
  SampleStore s = MakeSampleStore();
  for (const int32_t last : {-1, kMaxLastIndex + 1}) {
    s.block->header.last_index = last;
    EXPECT_FALSE(BuildPayload(*s.block, s.lists, kCurrentRevision).ok()) << last;
  }
}

}  // namespace
}  // namespace kex::keyledger
