#include "keyledger/store/image_convert.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "keyledger/store/templates.h"

namespace kex::keyledger {
namespace {

void Put16(std::vector<uint8_t>& b, std::size_t at, uint16_t v) { std::memcpy(&b[at], &v, 2); }
void Put32(std::vector<uint8_t>& b, std::size_t at, int32_t v) { std::memcpy(&b[at], &v, 4); }
void PutShort(std::vector<uint8_t>& b, std::size_t at, uint16_t cam, uint16_t fn, uint16_t audio, uint16_t fn2) {
  Put16(b, at, cam);
  Put16(b, at + 2, fn);
  Put16(b, at + 4, audio);
  Put16(b, at + 6, fn2);
}

void ExpectSet(const PrivilegeSet& s, uint64_t cam, uint16_t fn, uint64_t audio, uint16_t fn2) {
  EXPECT_EQ(+s.camera_mask, cam);
  EXPECT_EQ(s.fn, fn);
  EXPECT_EQ(+s.audio_mask, audio);
  EXPECT_EQ(s.fn2, fn2);
  const uint8_t zero[20] = {};
  EXPECT_EQ(std::memcmp(s.reserved, zero, sizeof(zero)), 0);
}

bool SameSet(const PrivilegeSet& a, const PrivilegeSet& b) { return std::memcmp(&a, &b, sizeof(a)) == 0; }

TEST(ImageConvertTest, Version80ShortSetsBecomeFullSets) {
  std::vector<uint8_t> b(1560 + 2 * 432, 0);
  Put32(b, 0, 1);
  b[4] = 12;
  std::memcpy(&b[6], "auto", 4);
  Put16(b, 270, 8);
  // Power User (level index 2), page 3: default then editable.
  PutShort(b, 278 + 2 * 320 + 2 * 16, 0x1234, 0x55, 0xAA, 7);
  PutShort(b, 278 + 2 * 320 + 2 * 16 + 8, 0xFFFF, 0x7F, 0xFFFF, 0);
  // Record 1: ID, level, a date in the settings block, page 20.
  const std::size_t rec1 = 1560 + 432;
  std::memcpy(&b[rec1], "bob", 3);
  Put16(b, rec1 + 132, kLevelPowerUser);
  Put16(b, rec1 + 144, 2011);
  PutShort(b, rec1 + 272 + 8 * 19, 3, 4, 5, 6);

  Result<StoreImage> image = DecodeImage(StorageVersion::k80, b);
  ASSERT_TRUE(image.ok()) << image.status().ToString();
  EXPECT_EQ(image->header.last_index, 1);
  EXPECT_EQ(image->header.page_count, 12);
  EXPECT_STREQ(image->header.auto_login_id, "auto");
  EXPECT_EQ(image->header.version[0], 8);
  ExpectSet(image->header.templates[2].pages[2].defaults, 0x1234, 0x55, 0xAA, 7);
  ExpectSet(image->header.templates[2].pages[2].editable, 0xFFFF, 0x7F, 0xFFFF, 0);
  ASSERT_EQ(image->records.size(), 2u);
  EXPECT_STREQ(image->records[1].id, "bob");
  EXPECT_EQ(image->records[1].level, kLevelPowerUser);
  EXPECT_EQ(image->records[1].first_date.year, 2011);
  ExpectSet(image->records[1].pages[19], 3, 4, 5, 6);
  ExpectSet(image->records[1].pages[0], 0, 0, 0, 0);
}

TEST(ImageConvertTest, Version71TakesBuiltinPages10To12) {
  std::vector<uint8_t> b(1304 + 3 * 400, 0);
  Put32(b, 0, 2);
  b[4] = 9;
  // Guest level, page 16: the last short set of a 7.1 template level.
  PutShort(b, 278 + 15 * 16, 9, 8, 7, 6);
  // A stale page 10 in the template and in a record: replaced.
  PutShort(b, 278 + 320 * 0 + 9 * 16, 1, 1, 1, 1);
  const std::size_t rec0 = 1304;
  Put16(b, rec0 + 132, kLevelGuest);
  PutShort(b, rec0 + 272 + 8 * 8, 0x11, 0x22, 0x33, 0x44);  // page 9
  PutShort(b, rec0 + 272 + 8 * 9, 1, 1, 1, 1);              // page 10
  Put16(b, rec0 + 400 + 132, kLevelSupervisor);
  Put16(b, rec0 + 800 + 132, 0);  // no known level

  Result<StoreImage> image = DecodeImage(StorageVersion::k71, b);
  ASSERT_TRUE(image.ok()) << image.status().ToString();
  EXPECT_EQ(image->header.page_count, kPagesInUse);
  ExpectSet(image->header.templates[0].pages[15].defaults, 9, 8, 7, 6);
  ExpectSet(image->header.templates[0].pages[16].defaults, 0, 0, 0, 0);
  ExpectSet(image->records[0].pages[8], 0x11, 0x22, 0x33, 0x44);
  for (int page = 10; page <= 12; ++page) {
    for (int level = 0; level < 4; ++level) {
      const TemplatePage builtin = BuiltinTemplate(level, page);
      EXPECT_TRUE(SameSet(image->header.templates[level].pages[page - 1].defaults, builtin.defaults)) << page;
      EXPECT_TRUE(SameSet(image->header.templates[level].pages[page - 1].editable, builtin.editable)) << page;
    }
    EXPECT_TRUE(SameSet(image->records[0].pages[page - 1], BuiltinTemplate(0, page).defaults)) << page;
    EXPECT_TRUE(SameSet(image->records[1].pages[page - 1], BuiltinTemplate(3, page).defaults)) << page;
    ExpectSet(image->records[2].pages[page - 1], 0, 0, 0, 0);
  }
}

TEST(ImageConvertTest, RefusesImagesWhoseSizeDisagreesWithTheLastIndex) {
  struct Case {
    StorageVersion version;
    int32_t last_index;
    std::size_t size;
  };
  const Case cases[] = {
      {StorageVersion::k83, 0, 7752 - 1},      {StorageVersion::k83, 1, 7752},
      {StorageVersion::k83, 0, 7752 + 1},      {StorageVersion::k83, -1, 7752},
      {StorageVersion::k83, 20001, 7752},      {StorageVersion::k80, 1, 1560 + 432},
      {StorageVersion::k80, 0, 1560 + 433},    {StorageVersion::k71, 0, 1304 + 399},
      {StorageVersion::k71, 2, 1304 + 2 * 400}, {StorageVersion::k83, 0, 3},
      {StorageVersion::k61, 0, 7752},
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> b(c.size, 0);
    if (b.size() >= 4) Put32(b, 0, c.last_index);
    Result<StoreImage> image = DecodeImage(c.version, b);
    EXPECT_FALSE(image.ok()) << VersionText(c.version) << " last " << c.last_index << " size " << c.size;
  }
  std::vector<uint8_t> whole(StoredImageSize(StorageVersion::k80, 3), 0);
  Put32(whole, 0, 3);
  EXPECT_TRUE(DecodeImage(StorageVersion::k80, whole).ok());
}

TEST(ImageConvertTest, EncodeWritesTheRecordsInUseWithoutTheCurrentUser) {
  auto block = std::make_unique<StoreBlock>();
  block->header.last_index = 2;
  std::memcpy(block->header.current_id, "me", 2);
  std::memcpy(block->header.current_password, "secret", 6);
  std::memcpy(block->header.restart_id, "again", 5);
  std::memcpy(block->records[2].id, "last", 4);
  std::memcpy(block->records[3].id, "beyond", 6);
  ByteWriter out;
  EncodeImage(*block, out);
  ASSERT_EQ(out.size(), ImageSize(2));
  const std::vector<uint8_t>& bytes = out.bytes();
  for (std::size_t i = 72; i < 138; ++i) {
    ASSERT_EQ(bytes[i], 0) << i;
  }
  EXPECT_EQ(std::memcmp(&bytes[138], "again", 5), 0);
  EXPECT_EQ(std::memcmp(&bytes[6680 + 2 * 1072], "last", 4), 0);

  Result<StoreImage> image = DecodeImage(StorageVersion::k83, bytes);
  ASSERT_TRUE(image.ok());
  auto target = std::make_unique<StoreBlock>();
  target->header.last_index = 5;
  std::memcpy(target->records[4].id, "stale", 5);
  CopyImageToBlock(*image, *target);
  EXPECT_EQ(target->header.last_index, 2);
  EXPECT_STREQ(target->records[2].id, "last");
  EXPECT_STREQ(target->records[4].id, "");
}

}  // namespace
}  // namespace kex::keyledger
