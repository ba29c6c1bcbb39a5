#include "keyledger/store/templates.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace kex::keyledger {
namespace {

TEST(TemplatesTest, LevelIndexFollowsTheLadder) {
  const struct {
    uint16_t level;
    int index;
  } kCases[] = {{1, 0}, {3, 1}, {7, 2}, {15, 3}, {0, -1}, {2, -1}, {31, -1}};
  for (const auto& c : kCases) EXPECT_EQ(LevelIndex(c.level), c.index) << c.level;
}

TEST(TemplatesTest, FillWritesEveryPageAndKeepsTheOptionWord) {
  auto block = std::make_unique<StoreBlock>();
  std::memset(&block->header, 0xAB, sizeof(block->header));
  SetOptionWord(*block, 0x0002);
  FillBuiltinTemplates(block->header);

  EXPECT_EQ(OptionWord(*block), 0x0002);
  const TemplatePage zero{};
  for (int level = 0; level < 4; ++level) {
    for (int page = 13; page <= kPageSlots; ++page) {
      const TemplatePage& t = block->header.templates[level].pages[page - 1];
      EXPECT_EQ(std::memcmp(&t, &zero, sizeof(t)), 0) << level << "/" << page;
    }
  }
  // The option word lives in the reserved bytes of the Supervisor's page 1
  // default set; everything else of that set is the table's.
  const PrivilegeSet& sup1 = block->header.templates[3].pages[0].defaults;
  EXPECT_EQ(+sup1.camera_mask, kAllBits);
  EXPECT_EQ(+sup1.fn, 0xffff);
  EXPECT_EQ(+sup1.fn2, 0xffff);
  const PrivilegeSet& guest12 = block->header.templates[0].pages[11].defaults;
  EXPECT_EQ(+guest12.camera_mask, 1u);
  EXPECT_EQ(+guest12.audio_mask, 0u);
}

TEST(TemplatesTest, RestoreRewritesOnlyItsPagesAndKeepsTheOptionWord) {
  auto block = std::make_unique<StoreBlock>();
  FillBuiltinTemplates(block->header);
  SetOptionWord(*block, 0x0002);
  for (int level = 0; level < 4; ++level) {
    for (int page = 1; page <= kPageSlots; ++page) {
      block->header.templates[level].pages[page - 1].editable.fn ^= 0x5555;
      block->header.templates[level].pages[page - 1].defaults.camera_mask = 0x77;
    }
  }
  RestoreBuiltinTemplatePages(block->header);

  EXPECT_EQ(OptionWord(*block), 0x0002);
  const bool restored[kPageSlots + 1] = {false, true, false, true, true, true, false, true,
                                         true,  false, false, true};
  for (int level = 0; level < 4; ++level) {
    for (int page = 1; page <= kPageSlots; ++page) {
      const TemplatePage& now = block->header.templates[level].pages[page - 1];
      const TemplatePage builtin = BuiltinTemplate(level, page);
      if (page <= 11 && restored[page]) {
        EXPECT_EQ(+now.editable.fn, +builtin.editable.fn) << level << "/" << page;
        EXPECT_EQ(+now.defaults.camera_mask, +builtin.defaults.camera_mask) << level << "/" << page;
      } else {
        EXPECT_EQ(+now.defaults.camera_mask, 0x77u) << level << "/" << page;
      }
    }
  }
}

}  // namespace
}  // namespace kex::keyledger
