// The built-in level templates: for each level (Guest, User, Power User,
// Supervisor) and application page, the default privileges of a new account
// and the bits an administrator may edit.
#pragma once

#include <cstdint>

#include "keyledger/store/layout.h"

namespace kex::keyledger {

// 0-3 for levels 1, 3, 7, 15; -1 for any other word.
int LevelIndex(uint16_t level);

// The built-in values of level index 0-3 and page 1-20 (pages 13-20 zero).
TemplatePage BuiltinTemplate(int level_index, int page);

// Writes the built-in values of every level and page into the header's table.
// The option word (which overlays a Supervisor entry) is kept as it was.
void FillBuiltinTemplates(StoreHeader& header);

// Writes the built-in values back into the template words of pages 1, 3, 4,
// 5, 7, 8 and 11 of every level (done before the templates are handed out).
// The option word is kept as it was.
void RestoreBuiltinTemplatePages(StoreHeader& header);

// The global option word of the block.
uint16_t OptionWord(const StoreBlock& block);
void SetOptionWord(StoreBlock& block, uint16_t value);

}  // namespace kex::keyledger
