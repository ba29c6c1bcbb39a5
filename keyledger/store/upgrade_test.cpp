#include "keyledger/store/upgrade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace kex::keyledger {
namespace {

enum class Field { kCam, kFn, kAudio, kFn2, kLastUseYear, kOption };

constexpr int kGuest = 0, kUser = 1, kPower = 2, kSuper = 3;  // record indexes

// Guest, User, Power User, Supervisor; every set and date zero.
StoreImage FourLevels() {
  StoreImage image;
  image.header.last_index = 3;
  image.records.resize(4);
  const uint16_t levels[] = {kLevelGuest, kLevelUser, kLevelPowerUser, kLevelSupervisor};
  const char* ids[] = {"Guest", "user", "power", "super"};
  for (int i = 0; i < 4; ++i) {
    std::memset(&image.records[i], 0, sizeof(AccountRecord));
    std::strcpy(image.records[i].id, ids[i]);
    image.records[i].level = levels[i];
  }
  return image;
}

uint64_t Get(StoreImage& image, int rec, int page, Field f) {
  if (f == Field::kOption) {
    uint16_t v;
    std::memcpy(&v, reinterpret_cast<uint8_t*>(&image.header) + kOptionWordOffset, 2);
    return v;
  }
  AccountRecord& r = image.records[rec];
  if (f == Field::kLastUseYear) return r.last_use.year;
  PrivilegeSet& s = r.pages[page - 1];
  switch (f) {
    case Field::kCam: return s.camera_mask;
    case Field::kFn: return s.fn;
    case Field::kAudio: return s.audio_mask;
    default: return s.fn2;
  }
}

void Set(StoreImage& image, int rec, int page, Field f, uint64_t v) {
  if (f == Field::kOption) {
    const auto w = static_cast<uint16_t>(v);
    std::memcpy(reinterpret_cast<uint8_t*>(&image.header) + kOptionWordOffset, &w, 2);
    return;
  }
  AccountRecord& r = image.records[rec];
  if (f == Field::kLastUseYear) {
    r.last_use.year = static_cast<uint16_t>(v);
    return;
  }
  PrivilegeSet& s = r.pages[page - 1];
  switch (f) {
    case Field::kCam: s.camera_mask = v; break;
    case Field::kFn: s.fn = static_cast<uint16_t>(v); break;
    case Field::kAudio: s.audio_mask = v; break;
    default: s.fn2 = static_cast<uint16_t>(v); break;
  }
}

// Each row starts one field at `before`, upgrades from `from` and expects
// `after`: the value once every later step has run too.
TEST(UpgradeTest, EveryStepOfTheTable) {
  struct Case {
    int32_t from;
    int rec;
    int page;
    Field field;
    uint64_t before;
    uint64_t after;
  };
  const Case cases[] = {
      // r < 9: page 1 fn2 of Supervisors and of Users / Power Users (later |2, |4).
      {8, kSuper, 1, Field::kFn2, 0, 0xFFFF},
      {8, kUser, 1, Field::kFn2, 0x100, 1 | 2 | 4},
      {8, kGuest, 1, Field::kFn2, 0x100, 0x100 | 2},
      {9, kUser, 1, Field::kFn2, 0x100, 0x100 | 2 | 4},
      // r < 10 and r < 17: Power User page 7.
      {9, kPower, 7, Field::kFn, 0, 2 | 4},
      {10, kPower, 7, Field::kFn, 0, 4},
      {9, kUser, 7, Field::kFn, 0, 0},
      // r < 11: Power User page 8.
      {10, kPower, 8, Field::kFn, 0, 4},
      {11, kPower, 8, Field::kFn, 0, 0},
      // r < 12: last-use year of every record.
      {11, kGuest, 0, Field::kLastUseYear, 2020, 0xFFFF},
      {12, kGuest, 0, Field::kLastUseYear, 2020, 2020},
      // r < 14: page 5 fn of every record but record 0.
      {13, kUser, 5, Field::kFn, 0, 0x6000},
      {13, kGuest, 5, Field::kFn, 0, 0},
      {14, kUser, 5, Field::kFn, 0, 0},
      // r < 15: page 3 fn of every record (Power Users later | 0x80).
      {14, kGuest, 3, Field::kFn, 0, 0x20},
      {14, kPower, 3, Field::kFn, 0, 0x20 | 0x80},
      {15, kGuest, 3, Field::kFn, 0, 0},
      // r < 16: Supervisor page 5 fn; page 5 fn2 of every record.
      {15, kUser, 5, Field::kFn2, 0x1234, 0x100A},
      {16, kUser, 5, Field::kFn2, 0x1234, 0x1234},
      // r < 18: Supervisor pages.
      {17, kSuper, 1, Field::kCam, 5, 5},
      {17, kSuper, 1, Field::kFn, 0, 0xFFFF},
      {17, kSuper, 2, Field::kCam, 0, kAllBits},
      {17, kSuper, 20, Field::kAudio, 0, kAllBits},
      {17, kSuper, 5, Field::kFn, 0, 0x7FFF},
      {17, kSuper, 5, Field::kFn2, 0, 0xF000},
      {17, kSuper, 12, Field::kFn, 0, 0xFFFE},
      {17, kSuper, 12, Field::kFn2, 0, 0xFFFF},
      {17, kPower, 2, Field::kCam, 0, 0},
      {18, kSuper, 2, Field::kCam, 0, 0},
      // r < 20: page 1 fn2 | 2 for every record.
      {19, kGuest, 1, Field::kFn2, 0, 2},
      {20, kGuest, 1, Field::kFn2, 0, 0},
      // r < 21: the option word.
      {20, kGuest, 0, Field::kOption, 3, 0},
      {21, kGuest, 0, Field::kOption, 3, 3},
      // r < 23: Power User page 3.
      {22, kPower, 3, Field::kFn, 0, 0x80},
      {23, kPower, 3, Field::kFn, 0, 0},
      // r < 25: page 1 fn2 | 4 for User and up.
      {24, kUser, 1, Field::kFn2, 0, 4},
      {24, kSuper, 1, Field::kFn2, 0, 4},
      {24, kGuest, 1, Field::kFn2, 0, 0},
      {25, kUser, 1, Field::kFn2, 0, 0},
      // r < 26: page 11 of User and up.
      {25, kPower, 11, Field::kFn, 0xFFFF, 0xFBFF},
      {25, kPower, 11, Field::kFn2, 0xFFFF, 10},
      {25, kGuest, 11, Field::kFn, 0xFFFF, 0xFFFF},
      {26, kPower, 11, Field::kFn, 0xFFFF, 0xFFFF},
  };
  for (const Case& c : cases) {
    StoreImage image = FourLevels();
    std::map<std::string, ProfileMap> profiles;
    Set(image, c.rec, c.page, c.field, c.before);
    int32_t revision = c.from;
    UpgradeRevision(image, profiles, &revision);
    EXPECT_EQ(Get(image, c.rec, c.page, c.field), c.after)
        << "from " << c.from << " record " << c.rec << " page " << c.page;
    EXPECT_EQ(revision, std::max(c.from, kCurrentRevision));
  }
}

TEST(UpgradeTest, RevisionReportsWhetherAStepApplied) {
  struct Case {
    int32_t from;
    bool applied;
    int32_t after;
  };
  const Case cases[] = {{0, true, 26}, {7, true, 26}, {25, true, 26}, {26, false, 26}, {31, false, 31}};
  for (const Case& c : cases) {
    StoreImage image = FourLevels();
    std::map<std::string, ProfileMap> profiles;
    int32_t revision = c.from;
    EXPECT_EQ(UpgradeRevision(image, profiles, &revision), c.applied) << c.from;
    EXPECT_EQ(revision, c.after) << c.from;
  }
}

TEST(UpgradeTest, Revision24ReceivesOnlyTheLastTwoSteps) {
  StoreImage image = FourLevels();
  for (AccountRecord& r : image.records) {
    r.last_use.year = 2019;
    for (PrivilegeSet& s : r.pages) {
      s.camera_mask = 0x5A;
      s.fn = 0x0400;
      s.audio_mask = 0x3;
      s.fn2 = 0x0100;
    }
  }
  const uint16_t option = 2;
  std::memcpy(reinterpret_cast<uint8_t*>(&image.header) + kOptionWordOffset, &option, 2);
  std::map<std::string, ProfileMap> profiles;
  ProfileTable table{};
  table.pages[10].fn = 0xFFFF;
  table.pages[10].fn2 = 0x55;
  table.pages[0].fn2 = 0x100;
  profiles["POWER"]["3"] = table;
  profiles["GUEST"]["3"] = table;

  StoreImage expected = FourLevels();
  std::memcpy(&expected.header, &image.header, sizeof(StoreHeader));
  expected.records = image.records;
  for (int rec : {kUser, kPower, kSuper}) {
    expected.records[rec].pages[0].fn2 |= 4;
    expected.records[rec].pages[10].fn = 0;  // 0x0400 AND 0xFBFF
    expected.records[rec].pages[10].fn2 = 10;
  }

  int32_t revision = 24;
  EXPECT_TRUE(UpgradeRevision(image, profiles, &revision));
  EXPECT_EQ(revision, kCurrentRevision);
  EXPECT_EQ(std::memcmp(&image.header, &expected.header, sizeof(StoreHeader)), 0);
  for (int rec = 0; rec < 4; ++rec) {
    EXPECT_EQ(std::memcmp(&image.records[rec], &expected.records[rec], sizeof(AccountRecord)), 0) << rec;
  }
  // Profile tables of the account get the page-11 change; a Guest's do not.
  EXPECT_EQ(profiles["POWER"]["3"].pages[10].fn, 0xFBFF);
  EXPECT_EQ(profiles["POWER"]["3"].pages[10].fn2, 10);
  EXPECT_EQ(profiles["POWER"]["3"].pages[0].fn2, 0x100);
  EXPECT_EQ(std::memcmp(&profiles["GUEST"]["3"], &table, sizeof(table)), 0);
}

}  // namespace
}  // namespace kex::keyledger
