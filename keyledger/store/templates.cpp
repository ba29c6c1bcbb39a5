#include "keyledger/store/templates.h"

#include <cstring>

namespace kex::keyledger {
namespace {

constexpr uint64_t A = kAllBits;

// One privilege set of the table: camera mask, function word, audio mask,
// second function word.
struct Set4 {
  uint64_t cam;
  uint16_t fn;
  uint64_t audio;
  uint16_t fn2;
};

// A run of pages of one level that share their default and editable sets.
struct Row {
  int level_index;
  int first_page;
  int last_page;
  Set4 defaults;
  Set4 editable;
};

// The built-in templates. Pages that no row names (13-20, and 7-9 of the
// Guest level) are zero.
constexpr Row kRows[] = {
    // Guest
    {0, 1, 1, {1, 0x0, 1, 0x4}, {A, 0xefff, A, 0x7}},
    {0, 2, 2, {1, 0x0, 1, 0x0}, {A, 0x0, A, 0x0}},
    {0, 3, 3, {1, 0x20, 1, 0x0}, {A, 0x7f, A, 0x0}},
    {0, 4, 4, {1, 0x0, 1, 0x0}, {A, 0xf, A, 0x0}},
    {0, 5, 5, {1, 0x0, 1, 0xa}, {A, 0xffff, A, 0x0}},
    {0, 6, 6, {1, 0x0, 1, 0x0}, {A, 0x0, A, 0x0}},
    {0, 10, 10, {0, 0x0, 0, 0x0}, {0, 0x1, 0, 0x0}},
    {0, 11, 11, {1, 0x0, 1, 0xa}, {A, 0x7ff, A, 0x0}},
    {0, 12, 12, {1, 0x0, 0, 0x0}, {A, 0x1, 0, 0x0}},
    // User
    {1, 1, 1, {A, 0x155, A, 0x7}, {A, 0xefff, A, 0x7}},
    {1, 2, 2, {A, 0x0, A, 0x0}, {A, 0x0, A, 0x0}},
    {1, 3, 3, {A, 0x75, A, 0x0}, {A, 0x7f, A, 0x0}},
    {1, 4, 4, {A, 0x1, A, 0x0}, {A, 0xf, A, 0x0}},
    {1, 5, 5, {A, 0x66c1, A, 0xa}, {A, 0xffff, A, 0x0}},
    {1, 6, 6, {A, 0x1, A, 0x0}, {A, 0x7, A, 0x0}},
    {1, 7, 8, {0, 0x1, 0, 0x0}, {0, 0x7, 0, 0x0}},
    {1, 9, 9, {0, 0x1, 0, 0x0}, {0, 0x1, 0, 0x0}},
    {1, 10, 10, {0, 0x0, 0, 0x0}, {0, 0x1, 0, 0x0}},
    {1, 11, 11, {A, 0x159, A, 0xa}, {A, 0x7ff, A, 0x0}},
    {1, 12, 12, {A, 0x0, 0, 0x0}, {A, 0x1, 0, 0x0}},
    // Power User
    {2, 1, 1, {A, 0xefff, A, 0x7}, {A, 0xefff, A, 0x7}},
    {2, 2, 2, {A, 0x0, A, 0x0}, {A, 0x0, A, 0x0}},
    {2, 3, 3, {A, 0xff, A, 0x0}, {A, 0x7f, A, 0x0}},
    {2, 4, 4, {A, 0x7, A, 0x0}, {A, 0xf, A, 0x0}},
    {2, 5, 5, {A, 0x6fdf, A, 0xa}, {A, 0xffff, A, 0x0}},
    {2, 6, 6, {A, 0x7, A, 0x0}, {A, 0x7, A, 0x0}},
    {2, 7, 8, {0, 0x7, 0, 0x0}, {0, 0x7, 0, 0x0}},
    {2, 9, 10, {0, 0x1, 0, 0x0}, {0, 0x1, 0, 0x0}},
    {2, 11, 11, {A, 0x1ff, A, 0xa}, {A, 0x7ff, A, 0x0}},
    {2, 12, 12, {A, 0x0, 0, 0x0}, {A, 0x1, 0, 0x0}},
    // Supervisor
    {3, 1, 1, {A, 0xffff, A, 0xffff}, {A, 0x0, A, 0x0}},
    {3, 2, 4, {A, 0xffff, A, 0xffff}, {0, 0x0, 0, 0x0}},
    {3, 5, 5, {A, 0x7fff, A, 0xf00a}, {0, 0x0, 0, 0x0}},
    {3, 6, 10, {A, 0xffff, A, 0xffff}, {0, 0x0, 0, 0x0}},
    {3, 11, 11, {A, 0xfbff, A, 0xa}, {0, 0x0, 0, 0x0}},
    {3, 12, 12, {A, 0xffff, A, 0xffff}, {0, 0x1, 0, 0x0}},
};

PrivilegeSet MakeSet(const Set4& s) {
  PrivilegeSet set{};
  set.camera_mask = s.cam;
  set.fn = s.fn;
  set.audio_mask = s.audio;
  set.fn2 = s.fn2;
  return set;
}

// The option word overlays the reserved bytes of the first Supervisor
// default set; whoever rewrites that set puts the word back.
class OptionWordKeeper {
 public:
  explicit OptionWordKeeper(StoreHeader& header) : header_(header) {
    std::memcpy(&word_, Slot(), sizeof(word_));
  }
  ~OptionWordKeeper() { std::memcpy(Slot(), &word_, sizeof(word_)); }
  OptionWordKeeper(const OptionWordKeeper&) = delete;
  OptionWordKeeper& operator=(const OptionWordKeeper&) = delete;

 private:
  uint8_t* Slot() { return header_.templates[3].pages[0].defaults.reserved; }
  StoreHeader& header_;
  uint16_t word_ = 0;
};

}  // namespace

int LevelIndex(uint16_t level) {
  switch (level) {
    case kLevelGuest:
      return 0;
    case kLevelUser:
      return 1;
    case kLevelPowerUser:
      return 2;
    case kLevelSupervisor:
      return 3;
    default:
      return -1;
  }
}

TemplatePage BuiltinTemplate(int level_index, int page) {
  for (const Row& row : kRows) {
    if (row.level_index == level_index && page >= row.first_page && page <= row.last_page) {
      return TemplatePage{MakeSet(row.defaults), MakeSet(row.editable)};
    }
  }
  return TemplatePage{};
}

void FillBuiltinTemplates(StoreHeader& header) {
  OptionWordKeeper keep(header);
  for (int level = 0; level < 4; ++level) {
    for (int page = 1; page <= kPageSlots; ++page) {
      header.templates[level].pages[page - 1] = BuiltinTemplate(level, page);
    }
  }
}

void RestoreBuiltinTemplatePages(StoreHeader& header) {
  static constexpr int kRestoredPages[] = {1, 3, 4, 5, 7, 8, 11};
  OptionWordKeeper keep(header);
  for (int level = 0; level < 4; ++level) {
    for (int page : kRestoredPages) {
      header.templates[level].pages[page - 1] = BuiltinTemplate(level, page);
    }
  }
}

uint16_t OptionWord(const StoreBlock& block) {
  uint16_t word = 0;
  std::memcpy(&word, reinterpret_cast<const uint8_t*>(&block) + kOptionWordOffset, sizeof(word));
  return word;
}

void SetOptionWord(StoreBlock& block, uint16_t value) {
  std::memcpy(reinterpret_cast<uint8_t*>(&block) + kOptionWordOffset, &value, sizeof(value));
}

}  // namespace kex::keyledger
