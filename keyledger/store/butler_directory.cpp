// CMyButler: applying a directory pass.

#include "keyledger/store/account_index.h"
#include "keyledger/store/apply_changes.h"
#include "keyledger/store/block_access.h"
#include "keyledger/store/butler.h"
#include "keyledger/store/butler_hold.h"
#include "keyledger/store/directory_plan.h"
#include "keyledger/store/templates.h"

namespace kex::keyledger {
namespace {

constexpr uint16_t kOptionBit0 = 1u << 0;

int CountSupervisors(const StoreBlock& block) {
  int count = 0;
  const int32_t last = LastIndex(block.header);
  for (int32_t i = 0; i <= last; ++i) count += block.records[i].level == kLevelSupervisor ? 1 : 0;
  return count;
}

}  // namespace

StoreResult CMyButler::ApplyDirectoryPass(const DirectoryReading& reading, DirectoryApplyStats* stats) {
  DirectoryApplyStats ignored;
  DirectoryApplyStats& out = stats != nullptr ? *stats : ignored;
  out = DirectoryApplyStats{};
  if (!options_.directory_mode) return StoreResult::kInvalidArgument;
  const platform::SystemTime now = platform::LocalNow(*options_.clock);

  Hold hold(*this);
  if (const StoreResult w = hold.Writable(); w != StoreResult::kOk) {
    out.locked = hold.held_for();
    return w;
  }
  DirectoryPlan plan = PlanDirectoryPass(*block_, CaseSensitiveLocked(), reading, now);
  bool changed = !plan.changes.empty();
  if (changed) {
    ApplyRefusal why;
    const StoreResult applied = ApplyChangeSet(*block_, lists_, plan.changes, /*store_hints=*/false, &why);
    if (applied != StoreResult::kOk) {
      // kFull; any other refusal would be a fault of the plan.
      if (options_.trace) options_.trace("Directory pass not applied at ID " + why.id);
      out.locked = hold.held_for();
      return applied;
    }
    BumpChangeCounter(*block_);
  }
  if (reading.full && directory_pass_due_.exchange(false)) {
    const uint16_t word = OptionWord(*block_);
    if ((word & kOptionBit0) != 0 && CountSupervisors(*block_) <= 1) {
      ::kex::keyledger::SetOptionWord(*block_, static_cast<uint16_t>(word & ~kOptionBit0));
      changed = true;
    }
  }
  out = std::move(plan.stats);
  // The change set's memory is given back before the payload's is taken,
  // so that the allocator can hand the same, already touched pages on
  // (touching tens of fresh megabytes can cost more than the pass itself).
  plan.changes = AccountChangeSet{};
  // Sealing and writing a full store takes far longer than the pass: the
  // block is given back before.
  const StoreResult result = changed ? PublishHandingOverLocked(hold) : StoreResult::kOk;
  out.locked = hold.held_for();
  return result;
}

}  // namespace kex::keyledger
