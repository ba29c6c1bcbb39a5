// Test support: a small account store with every kind of list content, built
// so that loading it back (profile reconciliation included) changes nothing.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <string_view>

#include "keyledger/store/layout.h"
#include "keyledger/store/lists.h"
#include "keyledger/store/templates.h"
#include "platform/text.h"

namespace kex::keyledger::testing {

inline void PutAccount(StoreBlock& block, int index, std::string_view id, uint16_t level, uint16_t mode = 0,
                       int32_t number = 0) {
  AccountRecord& r = block.records[index];
  std::memset(&r, 0, sizeof(r));
  platform::text::CopyToField(r.id, id);
  platform::text::CopyToField(r.password, std::string(id) + "-pw");
  platform::text::CopyToField(r.hint, "hint of " + std::string(id));
  r.level = level;
  r.dvr_mode = mode;
  r.dvr_number = number;
  r.format_marker = 3;
  r.first_date = {2020, 5, 3, 14, 9, 30, 0, 0};
  r.flags = 0x11;
  r.last_use = {0xFFFF, 0, 0};
  for (int p = 0; p < kPageSlots; ++p) {
    r.pages[p].camera_mask = 0x0101010101010101ull * static_cast<uint64_t>(index + 1) + static_cast<uint64_t>(p);
    r.pages[p].fn = static_cast<uint16_t>(0x100 * index + p);
    r.pages[p].audio_mask = static_cast<uint64_t>(p) << 8 | static_cast<uint64_t>(index);
    r.pages[p].fn2 = static_cast<uint16_t>(0xF0 + p);
  }
}

inline ProfileTable PatternTable(uint8_t seed) {
  ProfileTable t{};
  for (int p = 0; p < kPageSlots; ++p) {
    t.pages[p].camera_mask = seed * 0x1000ull + static_cast<uint64_t>(p);
    t.pages[p].fn = static_cast<uint16_t>(seed + p);
    t.pages[p].fn2 = static_cast<uint16_t>(seed * 3 + p);
  }
  return t;
}

inline EmailEntry MakeEmail(std::string_view id, std::string_view text, uint16_t level) {
  EmailEntry e{};
  platform::text::CopyToField(e.id, id);
  platform::text::CopyToField(e.password, std::string(id) + "-pw");
  platform::text::CopyToField(e.text, text);
  e.enabled = 1;
  e.level = level;
  return e;
}

struct SampleStore {
  std::unique_ptr<StoreBlock> block = std::make_unique<StoreBlock>();
  StoreLists lists;
};

// Guest; "alice" (User, all DVRs); "Bob" (Power User, DVR 2, not in use);
// "admin" (Supervisor, group 7 = DVRs 0 and 1). DVRs 0 "front" and 1 "back"
// in use, 2 "old" free. Every account has exactly the profiles of the DVRs it
// may use.
inline SampleStore MakeSampleStore() {
  SampleStore s;
  StoreBlock& b = *s.block;
  b.header.page_count = kPagesInUse;
  b.header.version[0] = 5;
  b.header.version[1] = 1;
  FillBuiltinTemplates(b.header);
  platform::text::CopyToField(b.header.restart_id, "restart");
  PutAccount(b, 0, "Guest", kLevelGuest);
  PutAccount(b, 1, "alice", kLevelUser);
  PutAccount(b, 2, "Bob", kLevelPowerUser, kDvrModeOne, 2);
  PutAccount(b, 3, "admin", kLevelSupervisor, kDvrModeGroup, 7);
  b.header.last_index = 3;

  s.lists.dvrs = {{true, "front", 0, {}}, {true, "back", 1, {}}, {false, "old", 2, {}}};
  s.lists.groups = {{true, "yard", 7, {0, 1}}, {false, "gone", 8, {}}};
  s.lists.emails = {MakeEmail("alice", "alice@example.com", kLevelUser),
                    MakeEmail("Bob", "bob@example.com", kLevelPowerUser)};
  s.lists.profiles["GUEST"] = {{"0", PatternTable(1)}, {"1", PatternTable(2)}};
  s.lists.profiles["ALICE"] = {{"0", PatternTable(3)}, {"1", PatternTable(4)}};
  s.lists.profiles["BOB"] = {{"2", PatternTable(5)}};
  s.lists.profiles["ADMIN"] = {{"0", PatternTable(6)}, {"1", PatternTable(7)}};
  for (std::size_t i = 0; i < s.lists.digest.size(); ++i) s.lists.digest[i] = static_cast<uint8_t>(0xA0 + i);
  return s;
}

}  // namespace kex::keyledger::testing
