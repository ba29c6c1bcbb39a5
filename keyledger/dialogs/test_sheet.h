// Test support: the privilege sheet as a plain buffer, holding what it was
// loaded with until a test edits it.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>

#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::dialogs::testing {

class BufferSheet : public SetsEditor {
 public:
  void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate&, bool editable) override {
    std::copy(sets.begin(), sets.end(), sets_);
    editable_ = editable;
  }
  void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const override {
    std::copy(std::begin(sets_), std::end(sets_), sets.begin());
  }
  std::optional<DialogMessage> Leave() override { return refusal; }
  void Clear() override { std::memset(sets_, 0, sizeof sets_); }

  PrivilegeSet sets_[kPageSlots]{};
  bool editable_ = false;
  std::optional<DialogMessage> refusal;  // what Leave() answers
};

}  // namespace kex::keyledger::dialogs::testing
