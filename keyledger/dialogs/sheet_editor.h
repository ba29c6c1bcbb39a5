// SheetEditor: the privilege sheet's model as the account setup window's
// session sees it (SetsEditor). The window's view registers `on_load` to
// redraw the sheet whenever the session loads another account or profile.
//
// Thread-safety: none; the window's thread.
#pragma once

#include <functional>
#include <utility>

#include "keyledger/dialogs/privilege_pages.h"
#include "keyledger/dialogs/setup_types.h"

namespace kex::keyledger::dialogs {

class SheetEditor : public SetsEditor {
 public:
  explicit SheetEditor(PrivilegeSheetModel& model) : model_(model) {}

  void set_on_load(std::function<void()> on_load) { on_load_ = std::move(on_load); }

  void Load(std::span<const PrivilegeSet, kPageSlots> sets, const LevelTemplate& level, bool editable) override {
    model_.set_editable(editable);
    model_.Load(sets, level);
    if (on_load_) on_load_();
  }
  void ReadInto(std::span<PrivilegeSet, kPageSlots> sets) const override { model_.ReadInto(sets); }
  std::optional<DialogMessage> Leave() override { return model_.Leave(); }
  void Clear() override {
    const PrivilegeSet none[kPageSlots] = {};
    Load(none, LevelTemplate{}, false);
  }

 private:
  PrivilegeSheetModel& model_;
  std::function<void()> on_load_;
};

}  // namespace kex::keyledger::dialogs
