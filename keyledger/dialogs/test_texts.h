// Test support: a language table that answers every key with "[KEY]", so
// that a test sees which text a model chose.
#pragma once

#include <string>

#include "keyledger/dialogs/dialog_text.h"

namespace kex::keyledger::dialogs::testing {

inline TextLookup KeyTexts() {
  return [](std::string_view key) { return "[" + std::string(key) + "]"; };
}

}  // namespace kex::keyledger::dialogs::testing
